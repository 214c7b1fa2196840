/*
 * Checks the figures that sum up a run: the figure of merit 1/(R^2 t), the gain as a ratio of two
 * figures, the judgement of a run with its learning time, and the comparison with an exact
 * variance. Undefined plain numbers come back as NaN, undefined optional ones as nullopt.
 */
#include "RunSummary.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace qnexample {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(FigureOfMerit, IsOneOverRSquaredTimesTimeWhereBothArePositive) {
  struct Case {
    double relativeError;
    double seconds;
    double fom;  // NaN: undefined
  };
  // 1 / (0.1^2 * 2) = 50 and 1 / (0.5^2 * 0.5) = 8. The other cases have a zero, negative or NaN
  // input.
  const Case cases[] = {{0.1, 2.0, 50.0}, {0.5, 0.5, 8.0},   {0.0, 1.0, kNaN},
                        {0.1, 0.0, kNaN}, {-0.1, 1.0, kNaN}, {kNaN, 1.0, kNaN},
                        {0.1, kNaN, kNaN}};
  for (const Case& c : cases) {
    const double fom = FigureOfMerit(c.relativeError, c.seconds);
    // NaN equals nothing, itself included, so the undefined cases need a test of their own.
    if (std::isnan(c.fom)) {
      EXPECT_TRUE(std::isnan(fom)) << c.relativeError << " " << c.seconds;
    } else {
      EXPECT_DOUBLE_EQ(fom, c.fom) << c.relativeError << " " << c.seconds;
    }
  }
}

TEST(Gain, IsTheRatioWhereBothFiguresAreThereAndItIsFinite) {
  EXPECT_EQ(Gain(300.0, 1.5), std::optional<double>(200.0));
  EXPECT_EQ(Gain(std::nullopt, 1.5), std::nullopt);
  EXPECT_EQ(Gain(300.0, std::nullopt), std::nullopt);
  // A zero divisor would give an infinite ratio, and an infinite numerator gives one too; neither
  // is reported as a gain.
  EXPECT_EQ(Gain(300.0, 0.0), std::nullopt);
  EXPECT_EQ(Gain(kInf, 1.0), std::nullopt);
}

TEST(Judge, CountsTooFewScoresAndTheLearningsTime) {
  // One history short of the limit counts as few; the limit itself, below, does not. Without
  // learning the 5 s are left out: 1 / (0.1^2 * 1) = 100.
  const RunMerit few = Judge(0.1, 1.0, kMinScoringHistories - 1, false, 5.0);
  EXPECT_DOUBLE_EQ(few.fom, 100.0);
  EXPECT_TRUE(few.fewScores);
  EXPECT_EQ(few.fomWithLearning, std::nullopt);
  const RunMerit learnt = Judge(0.1, 1.0, kMinScoringHistories, true, 3.0);
  EXPECT_FALSE(learnt.fewScores);
  ASSERT_TRUE(learnt.fomWithLearning.has_value());
  // The learning's 3 s are added to the run's 1 s: 1 / (0.01 * 4) = 25.
  EXPECT_DOUBLE_EQ(*learnt.fomWithLearning, 25.0);
  EXPECT_EQ(Judge(0.0, 1.0, 500, true, 3.0).fomWithLearning, std::nullopt);
}

TEST(FromExactVariance, TakesTheVarianceOfZeroOrOnePerHistory) {
  // T = 0.2 over 100 histories: sigma = sqrt(0.16 / 100) = 0.04.
  const std::optional<ExactVariance> v = FromExactVariance(0.28, 0.2, 100, 2.0);
  ASSERT_TRUE(v.has_value());
  // R = 0.04 / 0.2 = 0.2, the deviation is (0.28 - 0.2) / 0.04 = 2, and the figure of merit is 1 /
  // (0.2^2 * 2) = 12.5.
  EXPECT_DOUBLE_EQ(v->relativeError, 0.2);
  ASSERT_TRUE(v->deviation.has_value());
  EXPECT_DOUBLE_EQ(*v->deviation, 2.0);
  ASSERT_TRUE(v->fom.has_value());
  EXPECT_DOUBLE_EQ(*v->fom, 12.5);
  // An exact value of zero leaves no relative error, and zero histories leave no sigma.
  EXPECT_EQ(FromExactVariance(0.1, 0.0, 100, 1.0), std::nullopt);
  EXPECT_EQ(FromExactVariance(0.1, 0.2, 0, 1.0), std::nullopt);
  // A certain transmission has no variance: no deviation.
  const std::optional<ExactVariance> sure =
      FromExactVariance(1.0, 1.0, 10, 1.0);
  ASSERT_TRUE(sure.has_value());
  EXPECT_EQ(sure->deviation, std::nullopt);
  EXPECT_EQ(sure->fom, std::nullopt);
}

}  // namespace
}  // namespace qnexample
