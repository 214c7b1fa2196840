#include "QnWeightWindowAlgorithm.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "support/DecisionTally.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::DecisionTally;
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

// Each decision takes exactly the draws queued for it, and reports nothing
// (the constructor's reports are tested on their own).
TEST_P(WeightWindowDecisionTest, CountWeightAndDraws) {
  const DecisionCase& c = GetParam();
  for (double u : c.deviates) engine.Queue(u);
  const QnWeightWindowAlgorithm algorithm(c.upperFactor, c.survivalFactor,
                                          c.rouletteLimit);
  reporter.Clear();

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
    {"RouletteLimitOneBelowSurvivalWeight", 4, 0.5, 1, 0.8, 1, {0.5}, 1, 0.8},
    // Survival weight below the lower bound: p > 1 is taken as 1, so a
    // weight between the two survives for certain with its own weight.
    {"SurvivalFactorBelowOneKeepsWeight",
     4,
     0.5,
     4,
     0.8,
     1,
     {0.999999},
     1,
     0.8},
    {"SurvivalFactorBelowOneAtSurvivalWeight",
     4,
     0.5,
     4,
     0.5,
     1,
     {0.999999},
     1,
     0.5},
    // Below the survival weight p <= 1 again: raised to it.
    {"SurvivalFactorBelowOneRaises", 4, 0.5, 4, 0.3, 1, {0.5999}, 1, 0.5},
    {"SurvivalFactorBelowOneKills", 4, 0.5, 4, 0.3, 1, {0.6}, 0, 0.0},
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
  RecordingReporter reporter;
  QnWeightWindowAlgorithm algorithm{4, 2, 4};
};

Report Error(const std::string& description) {
  return {"QnWeightWindowAlgorithm::Error()", "GeomBias0002", QnFatalError,
          description};
}

const Report kUpperError = Error(
    "QnWeightWindowAlgorithm() - upper factor must be a positive number.");
const Report kSurvivalError = Error(
    "QnWeightWindowAlgorithm() - survival factor must be a positive number.");
const Report kLimitError =
    Error("QnWeightWindowAlgorithm() - roulette limit must be at least 1.");

// Each parameter that gives no sound game is reported, in argument order.
TEST_F(WeightWindowAlgorithmTest, ConstructorReportsSenselessParameters) {
  struct {
    double upperFactor, survivalFactor;
    int rouletteLimit;
    std::vector<Report> reports;
  } const cases[] = {
      {4, 2, 4, {}},
      {5e-324, 5e-324, 1, {}},
      {kInf, kInf, INT_MAX, {}},
      {0.5, 0.5, 1, {}},  // unusual, but a game that keeps the weight
      {0, 2, 4, {kUpperError}},
      {-0.0, 2, 4, {kUpperError}},
      {-4, 2, 4, {kUpperError}},
      {kNaN, 2, 4, {kUpperError}},
      {-kInf, 2, 4, {kUpperError}},
      {4, 0, 4, {kSurvivalError}},
      {4, -2, 4, {kSurvivalError}},
      {4, kNaN, 4, {kSurvivalError}},
      {4, -kInf, 4, {kSurvivalError}},
      {4, 2, 0, {kLimitError}},
      {4, 2, -4, {kLimitError}},
      {4, 2, INT_MIN, {kLimitError}},
      {0, 0, 0, {kUpperError, kSurvivalError, kLimitError}},
      {kNaN, 2, -1, {kUpperError, kLimitError}},
  };
  for (const auto& c : cases) {
    reporter.Clear();
    const QnWeightWindowAlgorithm built(c.upperFactor, c.survivalFactor,
                                        c.rouletteLimit);
    EXPECT_EQ(reporter.Reports(), c.reports)
        << c.upperFactor << ", " << c.survivalFactor << ", " << c.rouletteLimit;
  }
}

// A reporter that does not return stops the construction; nothing is owned,
// so nothing leaks.
TEST_F(WeightWindowAlgorithmTest, ReporterThatDoesNotReturnStopsConstruction) {
  reporter.ThrowAt(2);
  EXPECT_THROW(QnWeightWindowAlgorithm(0, 0, 0), qntest::ReporterThrow);
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{kUpperError, kSurvivalError}));
}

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

// Reported at construction and kept all the same: each decision below the
// window still draws once, and a survival probability outside (0, 1] (NaN
// included) makes a sure survivor that keeps its weight.
TEST_F(WeightWindowAlgorithmTest, SenselessFactorsKeepTheWeight) {
  struct {
    const char* what;
    double upperFactor, survivalFactor;
    int rouletteLimit;
    double init_w, lowerWeight, u;
    int n;
    double w;
  } const cases[] = {
      // A limit of 0 makes the floor infinite: the particle survives for
      // certain with its weight (no longer init_w / inf = 0).
      {"zero limit", 4, 2, 0, 0.5, 1, 0.999999, 1, 0.5},
      // A negative limit gives a negative floor, which never applies.
      {"negative limit survives", 4, 2, -4, 0.25, 1, 0.1249, 1, 2},
      {"negative limit kills", 4, 2, -4, 0.25, 1, 0.125, 0, 0.0},
      {"lowest limit", 4, 2, INT_MIN, 0.25, 1, 0.1249, 1, 2},
      {"highest limit", 4, 2, INT_MAX, 1e-9, 1, 4e-10, 1, 2},
      // A negative limit and a weight of 0: p' = 0 is taken as 1.
      {"negative limit, zero weight", 4, 2, -4, 0, 1, 0.999999, 1, 0.0},
      // Survival factor 0: p is infinite, a sure survivor (no longer 0).
      {"zero survival", 4, 0, 4, 0.5, 1, 0.999999, 1, 0.5},
      // A negative survival factor gives a negative p: the floor applies.
      {"negative survival", 4, -2, 4, 0.5, 1, 0.2499, 1, 2},
      // NaN survival factor: p' is NaN, a sure survivor (no longer killed).
      {"NaN survival", 4, kNaN, 4, 0.5, 1, 0.999999, 1, 0.5},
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
    reporter.Clear();
    const QnNsplit_Weight nw = odd.Calculate(c.init_w, c.lowerWeight);
    EXPECT_EQ(nw.fN, c.n) << c.what;
    EXPECT_DOUBLE_EQ(nw.fW, c.w) << c.what;
    EXPECT_EQ(engine.Draws() - before, 1u) << c.what;
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{}) << c.what;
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

// With a real engine, 10^6 decisions per case: the mean number of copies is
// the survival probability p'' (p' where it lies in (0, 1], else 1), or the
// split count, and the expected total weight is the incoming weight, for
// sound and for senseless parameters alike. 5 standard errors, and a rounding
// allowance for the cases whose outcome never varies.
TEST(WeightWindowAlgorithmStatistics, NoDecisionLosesWeight) {
  CLHEP::MTwistEngine twister(20261221);
  EngineScope scope{twister};
  RecordingReporter quiet;  // the reports of the senseless parameters
  constexpr long kTrials = 1000000;

  struct {
    double upperFactor, survivalFactor;
    int rouletteLimit;
    double init_w, lowerWeight;
    double copies;  // expected
  } const cases[] = {
      // Window 2 to 8, survival weight 4, floor 1/4: roulette.
      {4, 2, 4, 1.5, 2, 0.375},
      {4, 2, 4, 1, 2, 0.25},
      {4, 2, 4, 0.5, 2, 0.25},
      {4, 2, 4, 0.01, 2, 0.25},
      {4, 2, 4, 1.99, 2, 0.4975},
      {4, 3, 5, 0.3, 1, 0.2},
      // Split and pass.
      {4, 2, 4, 9, 1, 3},
      {4, 2, 4, 2.5, 1, 1},
      // A floor of 1.
      {4, 2, 1, 0.5, 1, 1},
      // Survival weight below the lower bound: above it a sure survivor,
      // below it a roulette.
      {4, 0.5, 4, 0.8, 1, 1},
      {4, 0.5, 4, 0.3, 1, 0.6},
      {4, 0.5, 1, 0.8, 1, 1},
      // Reported parameters: survival factor 0, negative or NaN; roulette
      // limit 0 or negative; upper factor 0, negative or NaN; all at once.
      {4, 0, 4, 0.5, 1, 1},
      {4, -2, 4, 0.5, 1, 0.25},
      {4, kNaN, 4, 0.5, 1, 1},
      {4, 2, 0, 0.5, 1, 1},
      {4, 2, -4, 0.25, 1, 0.125},
      {0, 2, 4, 0.5, 1, 1},
      {-4, 2, 4, 9, 1, 1},
      {kNaN, 2, 4, 9, 1, 1},
      {0, 0, 0, 0.5, 1, 1},
      {4, 0.5, 0, 0.8, 1, 1},
      // An upper factor below 1 splits inside the window.
      {0.5, 2, 4, 0.75, 1, 2},
  };
  for (const auto& c : cases) {
    const QnWeightWindowAlgorithm algorithm(c.upperFactor, c.survivalFactor,
                                            c.rouletteLimit);
    DecisionTally tally;
    for (long i = 0; i < kTrials; ++i) {
      tally.Add(algorithm.Calculate(c.init_w, c.lowerWeight));
    }
    const std::string what = std::to_string(c.upperFactor) + ", " +
                             std::to_string(c.survivalFactor) + ", " +
                             std::to_string(c.rouletteLimit) + ": " +
                             std::to_string(c.init_w);
    EXPECT_NEAR(tally.MeanCopies(), c.copies,
                5 * tally.CopiesError() + 1e-12 * c.copies)
        << what;
    EXPECT_NEAR(tally.MeanWeight(), c.init_w,
                5 * tally.WeightError() + 1e-12 * c.init_w)
        << what;
  }
}

}  // namespace
