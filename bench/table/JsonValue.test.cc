/*
 * Checks the parser and the member lookups of JsonValue through its public calls: one document
 * holding each kind of value, the string escapes, the fallbacks, and the exact message for
 * malformed text. The table-driven tests put each input into a SCOPED_TRACE, so a failure names
 * the case it came from.
 */
#include "JsonValue.hh"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using qnbench::JsonValue;
using Kind = qnbench::JsonValue::Kind;

namespace {

TEST(JsonValueTest, ReadsEveryKindOfValue) {
  const JsonValue doc = JsonValue::Parse(
      " {\"s\": \"text\", \"n\": -2.5e+3, \"t\": true, \"f\": false,\n"
      "  \"z\": null, \"a\": [1, [], {}], \"o\": {\"k\": \"v\"}} ");

  ASSERT_EQ(doc.GetKind(), Kind::kObject);
  // Keys are compared as an ordered list: members must keep the order of the text, since
  // GetItems() is matched to them by position.
  const std::vector<std::string> keys = {"s", "n", "t", "f", "z", "a", "o"};
  EXPECT_EQ(doc.GetKeys(), keys);
  EXPECT_EQ(doc.Find("s")->GetString(), "text");
  EXPECT_EQ(doc.Find("n")->GetNumber(), -2500.);
  EXPECT_EQ(doc.Find("t")->GetKind(), Kind::kBool);
  EXPECT_TRUE(doc.Find("t")->GetBool());
  EXPECT_FALSE(doc.Find("f")->GetBool());
  EXPECT_EQ(doc.Find("z")->GetKind(), Kind::kNull);

  const JsonValue& array = *doc.Find("a");
  ASSERT_EQ(array.GetKind(), Kind::kArray);
  // Stops the test here on a wrong size, before the elements are indexed below.
  ASSERT_EQ(array.GetItems().size(), 3u);
  EXPECT_EQ(array.GetItems()[0].GetNumber(), 1.);
  EXPECT_EQ(array.GetItems()[1].GetKind(), Kind::kArray);
  EXPECT_TRUE(array.GetItems()[1].GetItems().empty());
  EXPECT_EQ(array.GetItems()[2].GetKind(), Kind::kObject);

  EXPECT_EQ(doc.Find("o")->StringOr("k", "?"), "v");
  EXPECT_EQ(doc.Find("missing"), nullptr);
}

TEST(JsonValueTest, DecodesEscapes) {
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {R"("a\"b")", "a\"b"},
      {R"("\\\/")", "\\/"},
      {R"("\n\t\r\b\f")", "\n\t\r\b\f"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonValue::Parse(c.json).GetString(), c.text);
  }
}

// "n" exists but holds a number, so StringOr must fall back just as it does for the absent "m";
// NumberOr is tried the same way with "s".
TEST(JsonValueTest, MembersFallBackWhenMissingOrOfAnotherKind) {
  const JsonValue doc = JsonValue::Parse(R"({"s": "x", "n": 4})");
  EXPECT_EQ(doc.StringOr("s", "?"), "x");
  EXPECT_EQ(doc.StringOr("n", "?"), "?");
  EXPECT_EQ(doc.StringOr("m", "?"), "?");
  EXPECT_EQ(doc.NumberOr("n", -1.), 4.);
  EXPECT_EQ(doc.NumberOr("s", -1.), -1.);
  EXPECT_EQ(doc.NumberOr("m", -1.), -1.);
}

// The offset is where the parser stood when it gave up. For a bad escape that is one past the
// offending character: in "\q" the q is at 2 and the message says 3.
TEST(JsonValueTest, RejectsMalformedText) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {"", "JSON: unexpected end at offset 0"},
      {"[1, 2", "JSON: unexpected end at offset 5"},
      {"{\"a\" 1}", "JSON: expected ':' at offset 5"},
      {"{1: 2}", "JSON: expected a member name at offset 1"},
      {"[1,]", "JSON: expected a value at offset 3"},
      {"[1 2]", "JSON: expected ',' at offset 3"},
      {"tru", "JSON: expected a value at offset 0"},
      {"\"abc", "JSON: unterminated string at offset 4"},
      {"\"\\q\"", "JSON: bad escape at offset 3"},
      {"\"\\u12\"", "JSON: short \\u escape at offset 3"},
      {"\"\\uzz00\"", "JSON: bad \\u escape at offset 4"},
      {"{} x", "JSON: text after the document at offset 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      JsonValue::Parse(c.json);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "parsed";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
