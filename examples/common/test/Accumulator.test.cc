/*
 * Checks the mean, its error and the count of scoring histories that an accumulator gives. One
 * table of cases is used three ways: scores added directly, split in two and merged, and written
 * to bytes and read back. ExpectResult compares the outcome each time.
 */
#include "Accumulator.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Bytes.hh"

namespace qnexample {
namespace {

struct Case {
  const char* name;
  std::vector<double> scores;  // the scoring histories
  // May exceed the number of scores: histories that scored nothing reach Result as part of this
  // count alone.
  std::int64_t histories;
  double mean;   // NaN: none expected
  double sigma;  // NaN: undefined
  std::int64_t scoring;
};

// Scores 1, 2, 3 of 4 histories: mean 6/4 = 1.5, sum of squares 14, sample
// variance (14 - 6 * 1.5) / 3 = 5/3, sigma sqrt(5/3 / 4) = sqrt(5/12).
const Case kCases[] = {
    {"none", {}, 0, 0.0, NAN, 0},
    {"one history", {2.5}, 1, 2.5, NAN, 1},
    {"alike", {2.0, 2.0, 2.0}, 3, 2.0, 0.0, 3},
    {"zeros left out", {1.0, 2.0, 3.0}, 4, 1.5, std::sqrt(5.0 / 12.0), 3},
    {"zeros added",
     {0.0, 1.0, 0.0, 2.0, 3.0},
     5,
     1.2,
     std::sqrt((14.0 - 6.0 * 1.2) / 4.0 / 5.0),
     3},
};

void ExpectResult(const Accumulator& a, const Case& c) {
  const Estimate e = a.Result(c.histories);
  EXPECT_DOUBLE_EQ(e.mean, c.mean) << c.name;
  // NaN equals nothing, itself included, so an undefined sigma needs a test of its own.
  if (std::isnan(c.sigma)) {
    EXPECT_TRUE(std::isnan(e.sigma)) << c.name;
  } else {
    EXPECT_NEAR(e.sigma, c.sigma, 1e-15) << c.name;
  }
  EXPECT_EQ(a.Scoring(), c.scoring) << c.name;
}

TEST(Accumulator, ResultIsTheMeanAndTheDeviationOfTheMean) {
  for (const Case& c : kCases) {
    Accumulator a;
    for (double score : c.scores) a.Add(score);
    ExpectResult(a, c);
  }
}

TEST(Accumulator, MergedHalvesAndBytesReadBackGiveTheWhole) {
  for (const Case& c : kCases) {
    Accumulator first;
    Accumulator second;
    // Scores 1, 2, 3 split into {1, 3} and {2}; a single score leaves the second half empty, so
    // merging an empty accumulator is covered too.
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      (i % 2 == 0 ? first : second).Add(c.scores[i]);
    }
    first.Merge(second);
    ExpectResult(first, c);
    ByteWriter out;
    first.Write(out);
    ByteReader in(out.Bytes());
    Accumulator read;
    read.Read(in);
    // Read must take exactly the bytes Write put, or whatever follows them in a longer message
    // would be misread.
    EXPECT_TRUE(in.AtEnd()) << c.name;
    ExpectResult(read, c);
  }
}

TEST(Accumulator, ReadPastTheEndThrows) {
  const std::string bytes(8, '\0');
  ByteReader in(bytes);
  Accumulator a;
  EXPECT_THROW(a.Read(in), std::runtime_error);
}

TEST(Estimate, RelativeErrorIsSigmaOverTheMeansSizeAndNaNAtZero) {
  EXPECT_DOUBLE_EQ((Estimate{2.0, 0.5}).RelativeError(), 0.25);
  EXPECT_DOUBLE_EQ((Estimate{-2.0, 0.5}).RelativeError(), 0.25);
  EXPECT_TRUE(std::isnan((Estimate{0.0, 0.5}).RelativeError()));
}

}  // namespace
}  // namespace qnexample
