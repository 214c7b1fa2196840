#include "QnImportanceAlgorithm.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/DecisionTally.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::DecisionTally;
using qntest::EngineScope;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::ReporterThrow;
using qntest::ScriptedEngine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kIpreError = "Calculate() - ipre==0.";
const char* const kRatioError = "Calculate() - ipre_over_ipost<=0.";
const char* const kWeightError = "Calculate() - iniitweight<= 0. found!";

Report Error(const std::string& description) {
  return {"QnImportanceAlgorithm::Error()", "GeomBias0002", QnFatalError,
          description};
}

Report Warning(const std::string& ratio) {
  return {"QnImportanceAlgorithm::Warning()", "GeomBias1001", QnWarning,
          "Calculate() - ipre_over_ipost ! in [0.25, 4].\nipre_over_ipost = " +
              ratio + "."};
}

class ImportanceAlgorithmTest : public ::testing::Test {
 protected:
  ScriptedEngine engine;
  EngineScope scope{engine};
  RecordingReporter reporter;
  QnImportanceAlgorithm algorithm;
};

// One decision with valid input: the queued deviates, the answer and the
// number of draws it takes.
struct DecisionCase {
  const char* name;
  double ipre;
  double ipost;
  double init_w;
  std::vector<double> deviates;
  int n;
  double w;
  std::size_t draws;
};

std::ostream& operator<<(std::ostream& out, const DecisionCase& c) {
  return out << c.name;
}

class ImportanceDecisionTest
    : public ImportanceAlgorithmTest,
      public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(ImportanceDecisionTest, CountWeightAndDraws) {
  const DecisionCase& c = GetParam();
  for (double u : c.deviates) engine.Queue(u);

  const QnNsplit_Weight nw = algorithm.Calculate(c.ipre, c.ipost, c.init_w);

  EXPECT_EQ(nw.fN, c.n);
  EXPECT_DOUBLE_EQ(nw.fW, c.w);
  EXPECT_EQ(engine.Draws(), c.draws);
  EXPECT_EQ(engine.Pending(), 0u);
}

const DecisionCase kDecisions[] = {
    // Importance equal: passes unchanged.
    {"Equal", 3, 3, 0.7, {}, 1, 0.7, 0},
    // Importance rises, 1/r whole: split without a draw.
    {"DoubleSplit", 1, 2, 1, {}, 2, 0.5, 0},
    {"QuarterAtWarningEdge", 1, 4, 2, {}, 4, 0.5, 0},
    {"FifthSplit", 1, 5, 3, {}, 5, 0.6, 0},
    // Importance rises, 1/r = 2.5: one draw against the fraction 0.5.
    {"SplitAddsCopyBelowFraction", 2, 5, 1, {0.49}, 3, 0.4, 1},
    {"SplitTieAddsNoCopy", 2, 5, 1, {0.5}, 2, 0.4, 1},
    {"SplitAboveFraction", 2, 5, 10, {0.9}, 2, 4, 1},
    // 1/(1/49) is 49.00000000000001 in double: a draw is made, and only a
    // deviate below the tiny fraction adds a copy.
    {"InverseOfRatioNotWhole", 1, 49, 49, {1e-15}, 50, 1, 1},
    {"InverseOfRatioNotWholeNoCopy", 1, 49, 49, {1e-14}, 49, 1, 1},
    // 1/(1/93) is 92.99999999999999: count 92, almost always raised to 93.
    {"InverseOfRatioJustBelowWhole", 1, 93, 93, {0.5}, 93, 1, 1},
    // Importance falls: roulette with survival probability 1/r.
    {"RouletteKills", 2, 1, 1, {0.49}, 0, 0.0, 1},
    {"RouletteTieSurvives", 2, 1, 1, {0.5}, 1, 2, 1},
    {"RouletteAtWarningEdgeKills", 4, 1, 1.5, {0.74}, 0, 0.0, 1},
    {"RouletteAtWarningEdgeTieSurvives", 4, 1, 1.5, {0.75}, 1, 6, 1},
    {"RouletteSurvivesHighDeviate", 3, 2, 2, {0.999}, 1, 3, 1},
};

INSTANTIATE_TEST_SUITE_P(Decisions, ImportanceDecisionTest,
                         ::testing::ValuesIn(kDecisions),
                         [](const ::testing::TestParamInfo<DecisionCase>& c) {
                           return std::string(c.param.name);
                         });

TEST_F(ImportanceAlgorithmTest, RatiosInsideTheRangeReportNothing) {
  engine.Queue({0.3, 0.3, 0.3});
  algorithm.Calculate(3, 3, 0.7);
  algorithm.Calculate(2, 5, 1);
  algorithm.Calculate(2, 1, 1);
  algorithm.Calculate(1, 4, 1);  // r = 0.25 exactly
  algorithm.Calculate(4, 1, 1);  // r = 4 exactly
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(engine.Draws(), 3u);
}

TEST_F(ImportanceAlgorithmTest, CellOfNoImportanceKillsWithoutReportOrDraw) {
  struct {
    double ipre, ipost, init_w;
  } const cases[] = {
      {1, 0, 1},       {0, 0, 1},    {1, 0, -1},   {-3, -0.0, 0},
      {1, -2, 1},      {1, kNaN, 1}, {kNaN, 0, 1}, {1e-300, -kInf, kNaN},
      {1, -1e-300, 1},
  };
  for (const auto& c : cases) {
    const QnNsplit_Weight nw = algorithm.Calculate(c.ipre, c.ipost, c.init_w);
    EXPECT_EQ(nw.fN, 0) << c.ipre << " " << c.ipost;
    EXPECT_EQ(nw.fW, 0.0);
    EXPECT_FALSE(std::signbit(nw.fW));
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(engine.Draws(), 0u);

  // Nothing was warned: the first jump outside the range still warns.
  algorithm.Calculate(1, 5, 1);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Warning("0.2")});
}

TEST_F(ImportanceAlgorithmTest, WarnsOncePerObjectAndDecidesAsUsual) {
  const QnNsplit_Weight first = algorithm.Calculate(1, 5, 2);
  EXPECT_EQ(first.fN, 5);
  EXPECT_DOUBLE_EQ(first.fW, 0.4);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Warning("0.2")});

  reporter.Clear();
  algorithm.Calculate(1, 5, 2);
  engine.Queue(0.9);
  algorithm.Calculate(7, 1, 2);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  QnImportanceAlgorithm second;
  second.Calculate(1, 5, 2);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Warning("0.2")});
}

TEST_F(ImportanceAlgorithmTest, WarningShowsTheRatioInDefaultFormatting) {
  struct {
    double ipre, ipost;
    const char* shown;
    std::vector<double> deviates;
  } const cases[] = {
      {1, 6, "0.166667", {}},     {10, 1, "10", {0.5}},
      {1, 1e7, "1e-07", {}},      {1, 4.0000001, "0.25", {0.5}},
      {4.0000001, 1, "4", {0.5}}, {kInf, 1, "inf", {0.5}},
  };
  for (const auto& c : cases) {
    QnImportanceAlgorithm fresh;
    reporter.Clear();
    for (double u : c.deviates) engine.Queue(u);
    fresh.Calculate(c.ipre, c.ipost, 1);
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{Warning(c.shown)})
        << c.ipre << " / " << c.ipost;
  }
  EXPECT_EQ(engine.Pending(), 0u);
}

TEST_F(ImportanceAlgorithmTest, ReportsComeInTheirOrder) {
  // Negative ipre, a weight that is not positive: every report of one call.
  for (double init_w : {-1.0, kNaN}) {
    QnImportanceAlgorithm fresh;
    reporter.Clear();
    const QnNsplit_Weight nw = fresh.Calculate(-1, 2, init_w);
    const std::vector<Report> expected{Error(kIpreError), Warning("-0.5"),
                                       Error(kRatioError), Error(kWeightError)};
    EXPECT_EQ(reporter.Reports(), expected) << init_w;
    EXPECT_EQ(nw.fN, 0);
    EXPECT_EQ(nw.fW, 0.0);
  }
  EXPECT_EQ(engine.Draws(), 0u);
}

TEST_F(ImportanceAlgorithmTest, RatioErrorOnlyOnTheWarningCall) {
  algorithm.Calculate(1, 5, 1);
  reporter.Clear();

  const QnNsplit_Weight nw = algorithm.Calculate(-1, 1, 1);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kIpreError)});
  EXPECT_EQ(nw.fN, 0);
  EXPECT_EQ(nw.fW, 0.0);
}

TEST_F(ImportanceAlgorithmTest, RatioThatIsNotPositiveKillsWithoutDraw) {
  struct {
    double ipre, ipost;
    std::vector<Report> reports;
  } const cases[] = {
      {0, 1, {Error(kIpreError), Warning("0"), Error(kRatioError)}},
      {-0.0, 1, {Error(kIpreError), Warning("-0"), Error(kRatioError)}},
      {-2, 1, {Error(kIpreError), Warning("-2"), Error(kRatioError)}},
      {kNaN, 1, {Error(kIpreError)}},
      {-kInf, 1, {Error(kIpreError), Warning("-inf"), Error(kRatioError)}},
      // Underflow to zero: ipre is valid, the ratio is not.
      {1, kInf, {Warning("0"), Error(kRatioError)}},
      {1e-300, 1e300, {Warning("0"), Error(kRatioError)}},
      // inf / inf is NaN: neither warned nor reported.
      {kInf, kInf, {}},
  };
  for (const auto& c : cases) {
    QnImportanceAlgorithm fresh;
    reporter.Clear();
    const QnNsplit_Weight nw = fresh.Calculate(c.ipre, c.ipost, 1);
    EXPECT_EQ(nw.fN, 0) << c.ipre << " / " << c.ipost;
    EXPECT_EQ(nw.fW, 0.0);
    EXPECT_EQ(reporter.Reports(), c.reports) << c.ipre << " / " << c.ipost;
  }
  EXPECT_EQ(engine.Draws(), 0u);
}

// A weight that is not a positive number, NaN included, is reported; the
// decision then goes on with that weight.
TEST_F(ImportanceAlgorithmTest, WeightErrorThenDecidesWithThatWeight) {
  struct {
    double init_w;
    bool reported;
  } const cases[] = {
      {0, true},    {-0.0, true},  {-3, true},      {-kInf, true},
      {kNaN, true}, {-kNaN, true}, {5e-324, false}, {kInf, false},
  };
  for (const auto& c : cases) {
    reporter.Clear();
    const QnNsplit_Weight nw = algorithm.Calculate(1, 2, c.init_w);
    EXPECT_EQ(reporter.Reports(), c.reported
                                      ? std::vector<Report>{Error(kWeightError)}
                                      : std::vector<Report>{})
        << c.init_w;
    EXPECT_EQ(nw.fN, 2) << c.init_w;
    EXPECT_TRUE(std::isnan(c.init_w) ? std::isnan(nw.fW)
                                     : nw.fW == c.init_w * 0.5)
        << c.init_w;
  }
  EXPECT_EQ(engine.Draws(), 0u);
}

TEST_F(ImportanceAlgorithmTest, InfiniteRatioIsAlwaysKilledByRoulette) {
  engine.Queue({1e-300, 0.999999});
  for (int i = 0; i < 2; ++i) {
    const QnNsplit_Weight nw = algorithm.Calculate(kInf, 1, 1);
    EXPECT_EQ(nw.fN, 0);
    EXPECT_EQ(nw.fW, 0.0);
  }
  // 1e300 / 1e-300 overflows to an infinite ratio as well.
  engine.Queue(0.5);
  EXPECT_EQ(algorithm.Calculate(1e300, 1e-300, 1).fN, 0);
  EXPECT_EQ(engine.Draws(), 3u);
}

// A count that does not fit an int is clamped, and its copies then share
// the incoming weight: INT_MAX copies of init_w / INT_MAX.
TEST_F(ImportanceAlgorithmTest, SplitCountsBeyondIntAreClamped) {
  struct {
    double ratio;  // ipre, with ipost 1
    std::vector<double> deviates;
    int n;
    double w;  // of each copy, for init_w 3
  } const cases[] = {
      // 1 / r = 2147483646.5: still counted, with a draw.
      {4.656612876329999e-10, {0.49}, INT_MAX, 3 * 4.656612876329999e-10},
      {4.656612876329999e-10, {0.5}, INT_MAX - 1, 3 * 4.656612876329999e-10},
      // 1 / r = 2147483647: fits exactly, no draw.
      {4.656612875245797e-10, {}, INT_MAX, 3 * 4.656612875245797e-10},
      // Beyond: clamped, no draw.
      {4.656612874161595e-10, {}, INT_MAX, 3.0 / INT_MAX},
      {1e-10, {}, INT_MAX, 3.0 / INT_MAX},
      {1e-12, {}, INT_MAX, 3.0 / INT_MAX},
      {1e-300, {}, INT_MAX, 3.0 / INT_MAX},
      // Subnormal ratio: 1 / r overflows to infinity.
      {5e-324, {}, INT_MAX, 3.0 / INT_MAX},
  };
  for (const auto& c : cases) {
    const std::size_t before = engine.Draws();
    for (double u : c.deviates) engine.Queue(u);
    const QnNsplit_Weight nw = algorithm.Calculate(c.ratio, 1, 3);
    EXPECT_EQ(nw.fN, c.n) << c.ratio;
    EXPECT_EQ(nw.fW, c.w) << c.ratio;
    EXPECT_EQ(engine.Draws() - before, c.deviates.size()) << c.ratio;
  }
  // The case that lost weight: 1e12 copies asked for, INT_MAX given.
  const QnNsplit_Weight nw = algorithm.Calculate(1, 1e12, 1);
  EXPECT_EQ(nw.fN, INT_MAX);
  EXPECT_DOUBLE_EQ(nw.fN * nw.fW, 1.0);
}

TEST_F(ImportanceAlgorithmTest, ReporterThatDoesNotReturnStopsTheCall) {
  reporter.ThrowAt(1);
  EXPECT_THROW(algorithm.Calculate(-1, 2, -1), ReporterThrow);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kIpreError)});
  EXPECT_EQ(engine.Draws(), 0u);
}

TEST_F(ImportanceAlgorithmTest,
       WarningThatDoesNotReturnLeavesTheObjectUnwarned) {
  reporter.ThrowAt(1);
  EXPECT_THROW(algorithm.Calculate(1, 5, 1), ReporterThrow);
  EXPECT_EQ(engine.Draws(), 0u);

  reporter.Clear();
  const QnNsplit_Weight nw = algorithm.Calculate(1, 5, 1);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Warning("0.2")});
  EXPECT_EQ(nw.fN, 5);

  reporter.Clear();
  algorithm.Calculate(1, 5, 1);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST_F(ImportanceAlgorithmTest, EngineIsFetchedAtEveryDraw) {
  engine.Queue(0.1);
  EXPECT_EQ(algorithm.Calculate(2, 1, 1).fN, 0);
  {
    ScriptedEngine other{0.9};
    EngineScope otherScope{other};
    EXPECT_EQ(algorithm.Calculate(2, 1, 1).fN, 1);
    EXPECT_EQ(other.Draws(), 1u);
  }
  engine.Queue(0.1);
  EXPECT_EQ(algorithm.Calculate(2, 5, 1).fN, 3);
  EXPECT_EQ(engine.Draws(), 2u);
}

TEST_F(ImportanceAlgorithmTest, WorksThroughTheInterface) {
  const QnVImportanceAlgorithm& base = algorithm;
  const QnNsplit_Weight nw = base.Calculate(1, 2, 1);
  EXPECT_EQ(nw.fN, 2);
  EXPECT_EQ(nw.fW, 0.5);
}

// With a real engine, 10^6 decisions per case: the mean number of copies is
// ipost / ipre, and the copies carry the incoming weight in expectation, also
// where the count is clamped. 5 standard errors, and a rounding allowance for
// the cases whose outcome never varies.
TEST(ImportanceAlgorithmStatistics, NoDecisionLosesWeight) {
  CLHEP::MTwistEngine twister(20261220);
  EngineScope scope{twister};
  RecordingReporter quiet;  // the warning about the jumps beyond 4
  constexpr long kTrials = 1000000;

  struct {
    double ipre, ipost, init_w;
    double copies;  // expected
  } const cases[] = {
      // Splits with a draw, whole splits, a pass.
      {2, 5, 1, 2.5},
      {1, 3.7, 0.37, 3.7},
      {1, 1.3, 1, 1.3},
      {1, 2, 3, 2},
      {3, 3, 0.7, 1},
      // Roulette.
      {3, 1, 1, 1.0 / 3},
      {2.6, 1, 2, 1 / 2.6},
      {10, 1, 1, 0.1},
      // The largest count with a draw, and counts clamped to INT_MAX.
      {1, 2147483646.5, 1, 2147483646.5},
      {1, 1e12, 1, INT_MAX},
      {1, 1e300, 5, INT_MAX},
      {1e-300, 1, 1, INT_MAX},
  };
  for (const auto& c : cases) {
    QnImportanceAlgorithm algorithm;
    DecisionTally tally;
    for (long i = 0; i < kTrials; ++i) {
      tally.Add(algorithm.Calculate(c.ipre, c.ipost, c.init_w));
    }
    EXPECT_NEAR(tally.MeanCopies(), c.copies,
                5 * tally.CopiesError() + 1e-12 * c.copies)
        << c.ipre << " / " << c.ipost;
    EXPECT_NEAR(tally.MeanWeight(), c.init_w,
                5 * tally.WeightError() + 1e-12 * c.init_w)
        << c.ipre << " / " << c.ipost;
  }
}

}  // namespace
