/*
 * Checks the values a QnNsplit_Weight has when nothing sets them, and the exact text its stream
 * operator writes. The later tests write to a stream of their own, to see its formatting used and
 * left as it was, and the same stream returned.
 */
#include "QnNsplit_Weight.hh"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace {

std::string Printed(const QnNsplit_Weight& nw) {
  std::ostringstream out;
  out << nw;
  return out.str();
}

TEST(QnNsplit_WeightTest, DefaultIsAKilledParticle) {
  // A const object without an initializer compiles only if the type itself gives its members their
  // defaults.
  const QnNsplit_Weight nw;
  EXPECT_EQ(nw.fN, 0);
  EXPECT_EQ(nw.fW, 0.0);
  const QnNsplit_Weight braced{};
  EXPECT_EQ(braced.fN, 0);
  EXPECT_EQ(braced.fW, 0.0);
}

TEST(QnNsplit_WeightTest, PrintsCountAndWeightWithoutLineEnd) {
  struct {
    QnNsplit_Weight nw;
    const char* text;
  } const cases[] = {
      {{3, 0.5}, "nw.fN = 3, nw.fW = 0.5"},
      {{0, 0.0}, "nw.fN = 0, nw.fW = 0"},
      {{1, 1.0 / 3}, "nw.fN = 1, nw.fW = 0.333333"},
      {{-7, -2.5e-10}, "nw.fN = -7, nw.fW = -2.5e-10"},
      {{2147483647, 1e300}, "nw.fN = 2147483647, nw.fW = 1e+300"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printed(c.nw), c.text);
}

TEST(QnNsplit_WeightTest, UsesAndKeepsTheStreamFormatting) {
  std::ostringstream out;
  // The sign applies to both numbers, the two decimals only to the weight.
  out << std::fixed << std::setprecision(2) << std::showpos;
  const std::ios_base::fmtflags flags = out.flags();
  out << QnNsplit_Weight{4, 1.0 / 3};
  EXPECT_EQ(out.str(), "nw.fN = +4, nw.fW = +0.33");
  EXPECT_EQ(out.flags(), flags);
  EXPECT_EQ(out.precision(), 2);
}

TEST(QnNsplit_WeightTest, TwoRecordsRunTogether) {
  std::ostringstream out;
  std::ostream& returned = out << QnNsplit_Weight{1, 2}
                               << QnNsplit_Weight{3, 4};
  EXPECT_EQ(&returned, &out);
  // Nothing separates the records, so callers add their own separator.
  EXPECT_EQ(out.str(), "nw.fN = 1, nw.fW = 2nw.fN = 3, nw.fW = 4");
}

}  // namespace
