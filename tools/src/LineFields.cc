/*
 * Splits one line into fields by moving a single position, fPos, forward over a view of it. The
 * methods that look for a field skip blanks first, so even AtEnd moves fPos, and calls must follow
 * the order of the fields. A quoted name is decoded into the caller's scratch string and a bare
 * field is a view of the line, so neither may change while the result is in use.
 */
#include "LineFields.hh"

#include "BiasingFileText.hh"

namespace qntools {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20 without
  // this.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool LineFields::AtEnd() {
  SkipBlanks();
  return fPos == fLine.size() || fLine[fPos] == '#';
}

std::string_view LineFields::Field() {
  SkipBlanks();
  const std::size_t begin = fPos;
  while (fPos < fLine.size() && !EndsField(fLine[fPos])) ++fPos;
  return fLine.substr(begin, fPos - begin);
}

std::string_view LineFields::Rest() {
  if (AtEnd()) return {};
  return fLine.substr(fPos);
}

bool LineFields::Name(std::string& scratch, std::string_view& name,
                      std::string& fault) {
  SkipBlanks();
  if (fPos < fLine.size() && fLine[fPos] == '"') {
    if (!Quoted(scratch, fault)) return false;
    name = scratch;
    return true;
  }
  // At the end of the line this gives an empty name and no fault, as a quoted "" does; only
  // calling AtEnd first tells them apart.
  name = Field();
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

bool LineFields::Quoted(std::string& scratch, std::string& fault) {
  scratch.clear();
  ++fPos;  // the opening quote
  for (;;) {
    if (fPos == fLine.size()) {
      fault = "unterminated quoted name";
      return false;
    }
    const char c = fLine[fPos++];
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
    // The view starts at the backslash, which fPos has already passed: \x41 gives 4 * 16 + 1 = 65,
    // and fPos moves 3 on, over the x and both digits.
    const std::string_view escape = fLine.substr(fPos - 1, 4);
    if (escape.size() >= 2 && (escape[1] == '"' || escape[1] == '\\')) {
      scratch += escape[1];
      fPos += 1;
    } else if (escape.size() == 4 && escape[1] == 'x' &&
               HexDigit(escape[2]) >= 0 && HexDigit(escape[3]) >= 0) {
      scratch +=
          static_cast<char>(HexDigit(escape[2]) * 16 + HexDigit(escape[3]));
      fPos += 3;
    } else {
      fault = "bad escape ";
      AppendQuoted(fault, escape.substr(0, escape.size() >= 2 ? 2 : 1));
      fault += " in a quoted name";
      return false;
    }
  }
  if (fPos < fLine.size() && !EndsField(fLine[fPos])) {
    fault = "no blank after the quoted name";
    return false;
  }
  return true;
}

void LineFields::SkipBlanks() {
  while (fPos < fLine.size() && IsBlank(fLine[fPos])) ++fPos;
}

}  // namespace qntools
