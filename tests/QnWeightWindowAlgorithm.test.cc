#include "QnWeightWindowAlgorithm.hh"

#include <CLHEP/Random/JamesRandom.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::EngineScope;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::ScriptedEngine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

static_assert(std::is_abstract<QnVWeightWindowAlgorithm>::value,
              "the interface is abstract");
static_assert(std::has_virtual_destructor<QnVWeightWindowAlgorithm>::value,
              "deleted through the interface");

// The factors of a window, the queued deviates and the answer they give.
struct DecisionCase {
  const char* name;
  double upperFactor;
  double survivalFactor;
  int rouletteLimit;
  double init_w;
  double lowerWeight;
  std::vector<double> deviates;
  int n;
  double w;
};

std::ostream& operator<<(std::ostream& out, const DecisionCase& c) {
  return out << c.name;
}

class WeightWindowDecisionTest : public ::testing::TestWithParam<DecisionCase> {
 protected:
  ScriptedEngine engine;
  EngineScope scope{engine};
  RecordingReporter reporter;
};

// Each decision takes exactly the draws queued for it, and reports nothing.
TEST_P(WeightWindowDecisionTest, CountWeightAndDraws) {
  const DecisionCase& c = GetParam();
  for (double u : c.deviates) engine.Queue(u);
  const QnWeightWindowAlgorithm algorithm(c.upperFactor, c.survivalFactor,
                                          c.rouletteLimit);

  const QnNsplit_Weight nw = algorithm.Calculate(c.init_w, c.lowerWeight);

  EXPECT_EQ(nw.fN, c.n);
  EXPECT_DOUBLE_EQ(nw.fW, c.w);
  EXPECT_EQ(engine.Draws(), c.deviates.size());
  EXPECT_EQ(engine.Pending(), 0u);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// Window 1 to 4 unless stated; survival weight 2, survival floor 0.25.
const DecisionCase kDecisions[] = {
    // Above the window: split into r rounded up, no draw.
    {"SplitRoundsUp", 4, 2, 4, 9, 1, {}, 3, 3},
    {"SplitWholeRatio", 4, 2, 4, 8, 1, {}, 2, 4},
    {"SplitJustAboveUpperBound", 4, 2, 4, 4.000001, 1, {}, 2, 2.0000005},
    {"SplitLargeRatio", 4, 2, 4, 1000, 1, {}, 250, 4},
    // 0.3 / 0.1 is 2.9999999999999996, 2.1 / 0.7 is 3.0000000000000004.
    {"SplitRatioJustBelowWhole", 1, 2, 4, 0.3, 0.1, {}, 3, 0.1},
    {"SplitRatioJustAboveWhole", 1, 2, 4, 2.1, 0.7, {}, 4, 0.525},
    // Ties and the inside of the window: pass unchanged, no draw.
    {"AtUpperBoundPasses", 4, 2, 4, 4, 1, {}, 1, 4},
    {"InsideWindowPasses", 4, 2, 4, 2.5, 1, {}, 1, 2.5},
    {"AtLowerBoundPasses", 4, 2, 4, 1, 1, {}, 1, 1},
    // Below the window: one draw against p' = max(p, 0.25).
    {"RouletteSurvives", 4, 2, 4, 0.75, 1, {0.374}, 1, 2},
    {"RouletteTieKills", 4, 2, 4, 0.75, 1, {0.375}, 0, 0.0},
    {"RouletteKills", 4, 2, 4, 0.75, 1, {0.9}, 0, 0.0},
    {"RouletteAtFloorSurvives", 4, 2, 4, 0.5, 1, {0.2499}, 1, 2},
    {"RouletteAtFloorTieKills", 4, 2, 4, 0.5, 1, {0.25}, 0, 0.0},
    {"RouletteBelowFloorSurvivesFourfold", 4, 2, 4, 0.25, 1, {0.2499}, 1, 1},
    {"RouletteBelowFloorKills", 4, 2, 4, 0.25, 1, {0.25}, 0, 0.0},
    {"RouletteJustBelowLowerBound", 4, 2, 4, 0.999999, 1, {0.4999}, 1, 2},
    // A floor of 1 saves every particle, with a draw all the same.
    {"RouletteLimitOneSurvives", 4, 2, 1, 0.5, 1, {0.999999}, 1, 0.5},
    // Survival weight below the lower bound: p > 1, survives lowered.
    {"SurvivalFactorBelowOne", 4, 0.5, 4, 0.8, 1, {0.999999}, 1, 0.5},
    // An upper factor below 1 puts U under the lower bound: split first.
    {"UpperFactorBelowOneSplits", 0.5, 2, 4, 0.75, 1, {}, 2, 0.375},
    {"UpperFactorBelowOneRoulette", 0.5, 2, 4, 0.5, 1, {0.1}, 1, 2},
    // Negative bound and factor give a positive U: no window is lost.
    {"NegativeBoundAndFactorSplit", -4, 2, 4, 9, -1, {}, 3, 3},
    {"NegativeBoundAndFactorPass", -4, 2, 4, 2, -1, {}, 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Decisions, WeightWindowDecisionTest,
                         ::testing::ValuesIn(kDecisions),
                         [](const ::testing::TestParamInfo<DecisionCase>& c) {
                           return std::string(c.param.name);
                         });

class WeightWindowAlgorithmTest : public ::testing::Test {
 protected:
  ScriptedEngine engine;
  EngineScope scope{engine};
  QnWeightWindowAlgorithm algorithm{4, 2, 4};
};

// Whatever the weight, a window whose upper bound is not positive (the
// store's 0 for an unknown cell, -1 for no band) lets the particle pass.
TEST_F(WeightWindowAlgorithmTest, NoWindowPassesWithoutDraw) {
  struct {
    double upperFactor, lowerWeight;
  } const windows[] = {
      {4, 0},           {4, -1},   {4, -0.0},        {4, kNaN},
      {4, -kInf},       {0, 1},    {-4, 1},          {kNaN, 1},
      {-kInf, 1},       {0, kInf}, {1e-200, 1e-200},  // U underflows to 0
      {1e-300, 5e-324},
  };
  const double weights[] = {1, 1e300, 0, -1, kInf, -kInf, 5e-324, kNaN};
  for (const auto& window : windows) {
    const QnWeightWindowAlgorithm noWindow(window.upperFactor, 2, 4);
    for (double init_w : weights) {
      const QnNsplit_Weight nw = noWindow.Calculate(init_w, window.lowerWeight);
      EXPECT_EQ(nw.fN, 1) << window.upperFactor << " x " << window.lowerWeight
                          << ", weight " << init_w;
      if (std::isnan(init_w)) {
        EXPECT_TRUE(std::isnan(nw.fW));
      } else {
        EXPECT_EQ(nw.fW, init_w);
      }
    }
  }
  EXPECT_EQ(engine.Draws(), 0u);
}

TEST_F(WeightWindowAlgorithmTest, SplitCountsBeyondIntAreClamped) {
  struct {
    double init_w, lowerWeight;
    int n;
    double w;
  } const cases[] = {
      // U = 4, r just under INT_MAX - 1 and INT_MAX: still rounded up.
      {4.0 * 2147483645.5, 1, INT_MAX - 1, 4.0 * 2147483645.5 / (INT_MAX - 1)},
      {4.0 * 2147483646.5, 1, INT_MAX, 4.0 * 2147483646.5 / INT_MAX},
      {4.0 * 2147483647, 1, INT_MAX, 4},
      // Beyond: clamped, each copy above the window.
      {4.0 * 2147483647.5, 1, INT_MAX, 4.0 * 2147483647.5 / INT_MAX},
      {1e30, 1, INT_MAX, 1e30 / INT_MAX},
      // init_w / U overflows to infinity.
      {1e300, 1e-300, INT_MAX, 1e300 / INT_MAX},
      {kInf, 1, INT_MAX, kInf},
  };
  for (const auto& c : cases) {
    const QnNsplit_Weight nw = algorithm.Calculate(c.init_w, c.lowerWeight);
    EXPECT_EQ(nw.fN, c.n) << c.init_w;
    EXPECT_EQ(nw.fW, c.w) << c.init_w;
  }
  EXPECT_EQ(engine.Draws(), 0u);
}

// The count is the smallest whose copies do not exceed the upper bound,
// checked against std::ceil over a sweep of ratios.
TEST_F(WeightWindowAlgorithmTest, SplitCountIsRatioRoundedUp) {
  const double lowerWeights[] = {1, 0.1, 0.7, 3e-5, 123.456};
  for (double lowerWeight : lowerWeights) {
    const double upper = 4 * lowerWeight;
    for (int i = 1; i <= 2000; ++i) {
      const double init_w = upper * (1 + i * 0.0137);
      const QnNsplit_Weight nw = algorithm.Calculate(init_w, lowerWeight);
      const double expected = std::ceil(init_w / upper);
      ASSERT_EQ(nw.fN, static_cast<int>(expected)) << init_w << " / " << upper;
      ASSERT_EQ(nw.fW, init_w / expected);
    }
  }
  EXPECT_EQ(engine.Draws(), 0u);
}

TEST_F(WeightWindowAlgorithmTest, OddWeightsNeverCrash) {
  // NaN compares false everywhere: it passes.
  const QnNsplit_Weight nan = algorithm.Calculate(kNaN, 1);
  EXPECT_EQ(nan.fN, 1);
  EXPECT_TRUE(std::isnan(nan.fW));
  EXPECT_EQ(engine.Draws(), 0u);

  // Below the window with p = -inf and -0.5: the floor decides.
  engine.Queue({0.1, 0.3});
  const QnNsplit_Weight minusInf = algorithm.Calculate(-kInf, 1);
  EXPECT_EQ(minusInf.fN, 1);
  EXPECT_EQ(minusInf.fW, -kInf);
  const QnNsplit_Weight negative = algorithm.Calculate(-1, 1);
  EXPECT_EQ(negative.fN, 0);
  EXPECT_EQ(negative.fW, 0.0);

  // A zero weight has p = 0, so the floor gives it a chance of 0.25.
  engine.Queue(0.2);
  const QnNsplit_Weight zero = algorithm.Calculate(0, 1);
  EXPECT_EQ(zero.fN, 1);
  EXPECT_EQ(zero.fW, 0.0);
  EXPECT_EQ(engine.Draws(), 3u);
}

TEST_F(WeightWindowAlgorithmTest, OddFactorsNeverCrash) {
  struct {
    const char* what;
    double upperFactor, survivalFactor;
    int rouletteLimit;
    double init_w, lowerWeight, u;
    int n;
    double w;
  } const cases[] = {
      // A limit of 0 makes the floor infinite: every roulette survives with
      // weight init_w / inf = 0.
      {"zero limit", 4, 2, 0, 0.5, 1, 0.999999, 1, 0.0},
      // A negative limit gives a negative floor, which never applies.
      {"negative limit survives", 4, 2, -4, 0.25, 1, 0.1249, 1, 2},
      {"negative limit kills", 4, 2, -4, 0.25, 1, 0.125, 0, 0.0},
      {"lowest limit", 4, 2, INT_MIN, 0.25, 1, 0.1249, 1, 2},
      {"highest limit", 4, 2, INT_MAX, 1e-9, 1, 4e-10, 1, 2},
      // Survival factor 0: p is infinite, survives with weight 0.
      {"zero survival", 4, 0, 4, 0.5, 1, 0.999999, 1, 0.0},
      // NaN survival factor: p and p' are NaN, so the particle is killed.
      {"NaN survival", 4, kNaN, 4, 0.5, 1, 1e-300, 0, 0.0},
      {"infinite survival", 4, kInf, 4, 0.5, 1, 0.2499, 1, 2},
      // Infinite upper bound: nothing is split; the floor takes over as the
      // survival weight is infinite.
      {"infinite lower bound", 4, 2, 4, 1e300, kInf, 0.2499, 1, 4e300},
      {"infinite upper factor", kInf, 2, 4, 0.5, 1, 0.2499, 1, 2},
  };
  for (const auto& c : cases) {
    const std::size_t before = engine.Draws();
    engine.Queue(c.u);
    const QnWeightWindowAlgorithm odd(c.upperFactor, c.survivalFactor,
                                      c.rouletteLimit);
    const QnNsplit_Weight nw = odd.Calculate(c.init_w, c.lowerWeight);
    EXPECT_EQ(nw.fN, c.n) << c.what;
    EXPECT_DOUBLE_EQ(nw.fW, c.w) << c.what;
    EXPECT_EQ(engine.Draws() - before, 1u) << c.what;
  }
  // Infinite upper factor, infinite weight: inf > inf is false, and the
  // weight is not below the lower bound either.
  const QnWeightWindowAlgorithm wide(kInf, 2, 4);
  const QnNsplit_Weight nw = wide.Calculate(kInf, 1);
  EXPECT_EQ(nw.fN, 1);
  EXPECT_EQ(nw.fW, kInf);
}

TEST_F(WeightWindowAlgorithmTest, EngineIsFetchedAtEveryDraw) {
  engine.Queue(0.1);
  EXPECT_EQ(algorithm.Calculate(0.75, 1).fN, 1);
  {
    ScriptedEngine other{0.9};
    EngineScope otherScope{other};
    EXPECT_EQ(algorithm.Calculate(0.75, 1).fN, 0);
    EXPECT_EQ(other.Draws(), 1u);
  }
  engine.Queue(0.1);
  EXPECT_EQ(algorithm.Calculate(0.75, 1).fN, 1);
  EXPECT_EQ(engine.Draws(), 2u);
}

TEST_F(WeightWindowAlgorithmTest, WorksThroughTheInterface) {
  const QnVWeightWindowAlgorithm& base = algorithm;
  const QnNsplit_Weight nw = base.Calculate(9, 1);
  EXPECT_EQ(nw.fN, 3);
  EXPECT_EQ(nw.fW, 3);
}

// With a real engine: a roulette survives with probability p' and conserves
// the expected weight while p' <= 1. Window 2 to 8, survival weight 4.
TEST(WeightWindowAlgorithmStatistics, RouletteIsUnbiased) {
  CLHEP::HepJamesRandom james(20261221);
  EngineScope scope{james};
  const QnWeightWindowAlgorithm algorithm(4, 2, 4);
  constexpr int kTrials = 400000;

  struct {
    double init_w, survival;
  } const cases[] = {{1.5, 0.375}, {1, 0.25},    {0.5, 0.25},
                     {0.01, 0.25}, {1.9, 0.475}, {1.99, 0.4975}};
  for (const auto& c : cases) {
    int survivors = 0;
    double sumW = 0, sumW2 = 0;
    for (int i = 0; i < kTrials; ++i) {
      const QnNsplit_Weight nw = algorithm.Calculate(c.init_w, 2);
      survivors += nw.fN;
      sumW += nw.fN * nw.fW;
      sumW2 += nw.fN * nw.fW * nw.fW;
    }
    const double p = c.survival;
    const double sigmaP = std::sqrt(p * (1 - p) / kTrials);
    EXPECT_NEAR(double(survivors) / kTrials, p, 5 * sigmaP) << c.init_w;
    const double meanW = sumW / kTrials;
    const double sigmaW =
        std::sqrt((sumW2 / kTrials - meanW * meanW) / kTrials);
    EXPECT_NEAR(meanW, c.init_w, 5 * sigmaW) << c.init_w;
  }
}

}  // namespace
