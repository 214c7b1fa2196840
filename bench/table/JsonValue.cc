/*
 * Turns JSON text into a tree of JsonValue objects and looks members up in that tree. Parse sets a
 * JsonParser on the text and asks it for one document; Value chooses the kind by the first
 * character and hands arrays and objects to Elements and Members, which call Value again for what
 * they hold. These steps share one position, fPos, and each leaves it just past what it has read.
 * An error throws with that position, so a caller never receives a partial tree.
 */
#include "JsonValue.hh"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace qnbench {

// Recursive descent over the text, one value at a time.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : fText(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    SkipSpace();
    // White space after the value is skipped first, so "{} " parses while "{} x" fails at offset
    // 3.
    if (fPos != fText.size()) Fail("text after the document");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " +
                             std::to_string(fPos));
  }

  void SkipSpace() {
    while (fPos < fText.size() &&
           (fText[fPos] == ' ' || fText[fPos] == '\t' || fText[fPos] == '\n' ||
            fText[fPos] == '\r')) {
      ++fPos;
    }
  }

  char Peek() {
    SkipSpace();
    if (fPos == fText.size()) Fail("unexpected end");
    return fText[fPos];
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++fPos;
  }

  // Skips no white space itself: Value has already done so through Peek. On a mismatch fPos stays
  // where it was, so the next alternative is tried at the same place.
  bool Literal(const char* word) {
    const std::string w(word);
    if (fText.compare(fPos, w.size(), w) != 0) return false;
    fPos += w.size();
    return true;
  }

  JsonValue Value() {
    JsonValue value;
    const char c = Peek();
    if (c == '{') {
      value.fKind = JsonValue::Kind::kObject;
      Members(value);
    } else if (c == '[') {
      value.fKind = JsonValue::Kind::kArray;
      Elements(value);
    } else if (c == '"') {
      value.fKind = JsonValue::Kind::kString;
      value.fString = String();
    } else if (Literal("true")) {
      value.fKind = JsonValue::Kind::kBool;
      value.fBool = true;
    } else if (Literal("false")) {
      value.fKind = JsonValue::Kind::kBool;
    } else if (Literal("null")) {
      value.fKind = JsonValue::Kind::kNull;
    } else {
      // What matched nothing above is tried as a number, so a stray character, such as the ] in
      // "[1,]", is reported by Number as a missing value.
      value.fKind = JsonValue::Kind::kNumber;
      value.fNumber = Number();
    }
    return value;
  }

  void Members(JsonValue& object) {
    Expect('{');
    if (Peek() == '}') {
      ++fPos;
      return;
    }
    // A closing brace is accepted right after the opening one or after a whole member, so a comma
    // must be followed by another name. Name and value are pushed in pairs, which keeps fKeys and
    // fItems in step for Find.
    while (true) {
      if (Peek() != '"') Fail("expected a member name");
      object.fKeys.push_back(String());
      Expect(':');
      object.fItems.push_back(Value());
      if (Peek() == '}') {
        ++fPos;
        return;
      }
      Expect(',');
    }
  }

  void Elements(JsonValue& array) {
    Expect('[');
    if (Peek() == ']') {
      ++fPos;
      return;
    }
    while (true) {
      array.fItems.push_back(Value());
      if (Peek() == ']') {
        ++fPos;
        return;
      }
      Expect(',');
    }
  }

  double Number() {
    const char* start = fText.c_str() + fPos;
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    if (end == start) Fail("expected a value");
    fPos += static_cast<std::size_t>(end - start);
    return number;
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (true) {
      if (fPos == fText.size()) Fail("unterminated string");
      // Reads the text directly, not through Peek, because white space inside a string belongs to
      // it.
      const char c = fText[fPos++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (fPos == fText.size()) Fail("unterminated string");
      const char e = fText[fPos++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          AppendUtf8(out, CodeUnit());
          break;
        default:
          Fail("bad escape");
      }
    }
  }

  unsigned CodeUnit() {
    // fPos never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (fText.size() - fPos < 4) Fail("short \\u escape");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = fText[fPos++];
      code <<= 4;
      if (h >= '0' && h <= '9') {
        code |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        code |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        code |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        Fail("bad \\u escape");
      }
    }
    return code;
  }

  // Surrogate pairs are kept as two code points: names and labels here are
  // plain ASCII.
  static void AppendUtf8(std::string& out, unsigned code) {
    // One, two or three bytes by size: 0x41 stays one byte, 0xE9 becomes C3 A9 and 0x20AC becomes
    // E2 82 AC.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // A reference, not a copy: the text must outlive the parser.
  const std::string& fText;
  std::size_t fPos = 0;
};

JsonValue JsonValue::Parse(const std::string& text) {
  return JsonParser(text).Document();
}

// Searches in document order, so the first of two equal names wins. A value that is no object has
// no keys and gives null. The pointer leads into fItems and is good only while this value lives
// unchanged.
const JsonValue* JsonValue::Find(const std::string& key) const {
  for (std::size_t i = 0; i < fKeys.size(); ++i) {
    if (fKeys[i] == key) return &fItems[i];
  }
  return nullptr;
}

std::string JsonValue::StringOr(const std::string& key,
                                const std::string& fallback) const {
  const JsonValue* member = Find(key);
  if (member == nullptr || member->fKind != Kind::kString) return fallback;
  return member->fString;
}

double JsonValue::NumberOr(const std::string& key, double fallback) const {
  const JsonValue* member = Find(key);
  if (member == nullptr || member->fKind != Kind::kNumber) return fallback;
  return member->fNumber;
}

}  // namespace qnbench
