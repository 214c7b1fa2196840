#ifndef QNBENCH_JSONVALUE_HH
#define QNBENCH_JSONVALUE_HH

#include <string>
#include <vector>

namespace qnbench {

// A parsed JSON document: just enough to read Google Benchmark's results.
class JsonValue {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // Parses a whole document; throws std::runtime_error, naming the offset,
  // when the text is not JSON.
  static JsonValue Parse(const std::string& text);

  Kind GetKind() const { return fKind; }
  bool GetBool() const { return fBool; }
  double GetNumber() const { return fNumber; }
  const std::string& GetString() const { return fString; }
  // The elements of an array, or the values of an object's members.
  const std::vector<JsonValue>& GetItems() const { return fItems; }
  // The names of an object's members, in the order of GetItems().
  const std::vector<std::string>& GetKeys() const { return fKeys; }

  // The object's member of that name; null when there is none.
  const JsonValue* Find(const std::string& key) const;
  // The member's string, or `fallback` when it is missing or no string.
  std::string StringOr(const std::string& key,
                       const std::string& fallback) const;
  // The member's number, or `fallback` when it is missing or no number.
  double NumberOr(const std::string& key, double fallback) const;

 private:
  friend class JsonParser;

  Kind fKind = Kind::kNull;
  bool fBool = false;
  double fNumber = 0.;
  std::string fString;
  std::vector<JsonValue> fItems;
  std::vector<std::string> fKeys;
};

}  // namespace qnbench

#endif
