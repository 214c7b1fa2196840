#include "BiasingFileText.hh"

#include <charconv>
#include <system_error>

namespace qntools {

namespace {

bool IsPrintable(unsigned char byte) { return byte > 0x20 && byte < 0x7f; }

bool IsBare(std::string_view name) {
  if (name.empty()) return false;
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
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
}

Parsed Result(const std::from_chars_result& result, const char* end) {
  if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
    return Parsed::kOutOfRange;
  }
  if (result.ec != std::errc() || result.ptr != end) return Parsed::kMalformed;
  return Parsed::kOk;
}

}  // namespace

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
  AppendEscaped(out, text.substr(0, kShownLength));
  if (text.size() > kShownLength) out += "...";
  out += '"';
}

void AppendNumber(std::string& out, double value) {
  char text[kMaxNumberLength];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void AppendReplica(std::string& out, int replica) {
  char text[kMaxReplicaLength];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, replica);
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

}  // namespace qntools
