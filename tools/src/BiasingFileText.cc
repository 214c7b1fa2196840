/*
 * Writes names, numbers and fields as the text of one line and reads them back, working on strings
 * and views without a stream. Encoding appends to the caller's string; a name goes out bare where
 * IsBare allows it and otherwise quoted, with escapes that TakeQuoted undoes. Decoding consumes a
 * view from the front: TakeField and TakeName move it on, while the Parse functions take one whole
 * field and tell malformed from out of range through Result. Failures come back as values or fault
 * text, which the caller has to report.
 */
#include "BiasingFileText.hh"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace qntools {

namespace {

bool IsPrintable(unsigned char byte) { return byte > 0x20 && byte < 0x7f; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as control
// bytes, so raw UTF-8 in a name would be refused.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SkipBlanks(std::string_view& rest) {
  std::size_t blanks = 0;
  while (blanks < rest.size() && IsBlank(rest[blanks])) ++blanks;
  rest.remove_prefix(blanks);
}

// Decodes the quoted name at the front of `rest` into `scratch`.
bool TakeQuoted(std::string_view& rest, std::string& scratch,
                std::string& fault) {
  scratch.clear();
  rest.remove_prefix(1);  // the opening quote
  for (;;) {
    if (rest.empty()) {
      fault = "unterminated quoted name";
      return false;
    }
    const char c = rest.front();
    rest.remove_prefix(1);
    if (c == '"') break;
    if (IsControl(c)) {
      fault = "control byte ";
      AppendQuoted(fault, std::string_view(&c, 1));
      fault += " in a quoted name";
      return false;
    }
    if (c != '\\') {
      scratch += c;
      continue;
    }
    // The escape, from its backslash.
    const std::string_view escape(rest.data() - 1,
                                  std::min<std::size_t>(rest.size() + 1, 4));
    // The view starts one byte before rest, at the backslash just taken, and holds up to four
    // bytes. For \x41 the digits give 4 * 16 + 1 = 65, the letter A; the backslash is already gone
    // from rest, so three more bytes are dropped.
    if (escape.size() >= 2 && (escape[1] == '"' || escape[1] == '\\')) {
      scratch += escape[1];
      rest.remove_prefix(1);
    } else if (escape.size() == 4 && escape[1] == 'x' &&
               HexDigit(escape[2]) >= 0 && HexDigit(escape[3]) >= 0) {
      scratch +=
          static_cast<char>(HexDigit(escape[2]) * 16 + HexDigit(escape[3]));
      rest.remove_prefix(3);
    } else {
      fault = "bad escape ";
      AppendQuoted(fault, escape.substr(0, escape.size() >= 2 ? 2 : 1));
      fault += " in a quoted name";
      return false;
    }
  }
  // A comment may follow directly, as in "a"#b, but "a"b is refused rather than split into two
  // fields.
  if (!rest.empty() && !EndsField(rest.front())) {
    fault = "no blank after the quoted name";
    return false;
  }
  return true;
}

// An empty name would vanish between blanks, a bare kEndWord would read as the closing line and a
// # would start a comment, so such names must go out quoted.
bool IsBare(std::string_view name) {
  if (name.empty() || name == kEndWord) return false;
  for (const char c : name) {
    if (!IsPrintable(static_cast<unsigned char>(c)) || c == '"' || c == '\\' ||
        c == '#') {
      return false;
    }
  }
  return true;
}

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      // A line feed becomes \x0a, so a name that holds one still stays on a single line.
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
}

// Out of range needs the whole text to be a number: as a 32-bit int, 99999999999 is out of range
// but 99999999999x is malformed, as is an empty text.
Parsed Result(const std::from_chars_result& result, const char* end) {
  if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
    return Parsed::kOutOfRange;
  }
  if (result.ec != std::errc() || result.ptr != end) return Parsed::kMalformed;
  return Parsed::kOk;
}

}  // namespace

std::string_view KindOfFormat(std::string_view word) {
  if (word == kImportancesFormat) return "importances";
  if (word == kWeightWindowsFormat) return "weight windows";
  return {};
}

void AppendName(std::string& out, std::string_view name) {
  if (IsBare(name)) {
    out += name;
  } else {
    AppendQuoted(out, name);
  }
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  AppendEscaped(out, text);
  out += '"';
}

void AppendShown(std::string& out, std::string_view text) {
  out += '"';
  // The cut counts bytes before escaping, so 40 unprintable bytes can still show as 160
  // characters.
  AppendEscaped(out, text.substr(0, kShownLength));
  if (text.size() > kShownLength) out += "...";
  out += '"';
}

void AppendNumber(std::string& out, double value) {
  char text[kMaxNumberLength];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value);
  // std::to_chars writes no terminating zero, so the end of the text comes from result.ptr.
  out.append(text, result.ptr);
}

void AppendReplica(std::string& out, int replica) {
  char text[kMaxReplicaLength];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, replica);
  out.append(text, result.ptr);
}

void AppendCount(std::string& out, std::size_t count) {
  char text[24];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, count);
  out.append(text, result.ptr);
}

Parsed ParseNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  return Result(std::from_chars(text.data(), end, value), end);
}

Parsed ParseReplica(std::string_view text, int& replica) {
  const char* end = text.data() + text.size();
  return Result(std::from_chars(text.data(), end, replica), end);
}

Parsed ParseCount(std::string_view text, std::size_t& count) {
  const char* end = text.data() + text.size();
  return Result(std::from_chars(text.data(), end, count), end);
}

// Moves rest past the blanks even when it returns false, so a TakeField that follows yields a
// non-empty field.
bool AtLineEnd(std::string_view& rest) {
  SkipBlanks(rest);
  return rest.empty() || rest.front() == '#';
}

std::string_view TakeField(std::string_view& rest) {
  SkipBlanks(rest);
  std::size_t length = 0;
  while (length < rest.size() && !EndsField(rest[length])) ++length;
  const std::string_view field = rest.substr(0, length);
  rest.remove_prefix(length);
  return field;
}

std::string ParseFault(Parsed parsed, std::string_view what,
                       std::string_view text) {
  std::string fault;
  switch (parsed) {
    case Parsed::kOk:
      break;
    case Parsed::kMalformed:
      fault = "malformed ";
      fault += what;
      fault += ' ';
      AppendShown(fault, text);
      break;
    case Parsed::kOutOfRange:
      fault = what;
      fault += ' ';
      AppendShown(fault, text);
      fault += " out of range";
      break;
  }
  return fault;
}

bool TakeName(std::string_view& rest, std::string& scratch,
              std::string_view& name, std::string& fault) {
  SkipBlanks(rest);
  if (!rest.empty() && rest.front() == '"') {
    if (!TakeQuoted(rest, scratch, fault)) return false;
    // The view holds until scratch changes, which decoding the next quoted name does.
    name = scratch;
    return true;
  }
  name = TakeField(rest);
  for (const char c : name) {
    if (c == '"' || c == '\\' || IsControl(c)) {
      fault = "unquoted name ";
      AppendShown(fault, name);
      fault += " holds a quote, a backslash or a control byte";
      return false;
    }
  }
  return true;
}

}  // namespace qntools
