/*
 * Pins down the exact characters of the report: wrapped paragraphs, number formats, table rows and
 * counted nouns. The expected strings are compared whole, so a change of one blank or digit shows.
 */
#include "Text.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "Formats.hh"
#include "TextTable.hh"

namespace qnexample {
namespace {

TEST(Wrapped, BreaksAtBlanksWithinTheWidth) {
  // The prefix counts towards the width: "* one two" takes 9 columns, and "  three four" would
  // take 12.
  EXPECT_EQ(Wrapped("one two three four", "* ", "  ", 10),
            "* one two\n  three\n  four\n");
  // A word longer than the width is not split but has a line to itself.
  EXPECT_EQ(Wrapped("averyveryverylongword x", "", "", 8),
            "averyveryverylongword\nx\n");
  // The sigma is two bytes in UTF-8 but one column, so this text of 12 bytes just fits a width of
  // 11.
  EXPECT_EQ(Wrapped("dev/\u03c3 -0.41", "", "", 11), "dev/\u03c3 -0.41\n");
  // Empty text still gives one line, holding the first prefix.
  EXPECT_EQ(Wrapped("", "* ", "  ", 10), "* \n");
}

// Each format as printf wrote it before {fmt} did.
TEST(Formats, WriteEachKindOfColumnAsTheReportAlwaysHas) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string got;
    const char* expected;
  };
  // The form is chosen by the value after rounding: 999.9 at three digits becomes 1000 and so
  // takes an exponent, 9.999 becomes 10.0, and -0.004 becomes zero and loses its sign. 1.605 gives
  // 1.60 because the nearest double lies just below it.
  const Case cases[] = {
      {Mean(2.4023e-05), "2.4023e-05"},
      {Mean(1e6), "1.0000e+06"},
      {Mean(2.7589e-154), "2.7589e-154"},
      {Mean(nan), "-"},
      {Mean(inf), "-"},
      {Difference(0.0), "0.0000e+00"},
      {Difference(-0.0), "0.0000e+00"},
      {Difference(534.43), "+5.3443e+02"},
      {Difference(-140.82), "-1.4082e+02"},
      {RelativeError(0.0041), "0.0041"},
      {RelativeError(9.99994), "9.9999"},
      {RelativeError(15.3), "1.53e+01"},
      {Merit(37500.0), "3.75e+04"},
      {Merit(nan), "-"},
      {Seconds(1.605), "1.60"},
      {Seconds(8.064), "8.06"},
      {Deviation(0.2), "+0.20"},
      {Deviation(-1.09), "-1.09"},
      {Deviation(-0.004), "0.00"},
      {Deviation(9999.99), "+9999.99"},
      {Deviation(12345.0), "+1.2e+04"},
      {Deviation(std::optional<double>()), "-"},
      {Balance(inf), "+inf"},
      {Balance(-inf), "-inf"},
      {Balance(1.47), "+1.47"},
      {ThreeDigits(316.2), "316"},
      {ThreeDigits(25.3), "25.3"},
      {ThreeDigits(2.0), "2.00"},
      {ThreeDigits(170000.0), "1.70e+05"},
      {ThreeDigits(999.9), "1.00e+03"},
      {ThreeDigits(0.0001234), "0.000123"},
      {ThreeDigits(0.00001234), "1.23e-05"},
      {ThreeDigits(9.999), "10.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(TextTable, AlignsNamesLeftAndValuesRightWithMarks) {
  // Names take 6 columns; each value takes a blank and its width. The first column also keeps one
  // place for the star, which stays blank beside "-" even when the cell is flagged, so the next
  // column lines up.
  const TextTable table(6, {{"value", 7, true}, {"dev/\u03c3", 6, false}});
  std::ostringstream out;
  table.WriteHeader(out, "method");
  table.WriteRow(out, "a", {{"1.00", true}, {"-0.41"}});
  table.WriteRow(out, "bb", {{"-", true}, {"-"}});
  EXPECT_EQ(out.str(),
            "method   value   dev/\u03c3\n"
            "a         1.00*  -0.41\n"
            "bb           -       -\n");
}

TEST(Count, SaysOneOrMany) {
  EXPECT_EQ(Count(1, "history", "histories"), "1 history");
  // Zero takes the plural.
  EXPECT_EQ(Count(0, "history", "histories"), "0 histories");
  // Line breaks become blanks, and blanks at the end go.
  EXPECT_EQ(OneLine("a\nb\n  "), "a b");
}

}  // namespace
}  // namespace qnexample
