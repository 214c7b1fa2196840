#include "QnImportanceAlgorithm.hh"

#include <CLHEP/Random/JamesRandom.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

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
      {1, 0, 1},    {0, 0, 1},     {1, 0, -1},   {-3, -0.0, 0},
      {1, -2, 1},   {1, kNaN, 1},  {kNaN, 0, 1}, {1e-300, -kInf, kNaN},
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
      {1, 6, "0.166667", {}},
      {10, 1, "10", {0.5}},
      {1, 1e7, "1e-07", {}},
      {1, 4.0000001, "0.25", {0.5}},
      {4.0000001, 1, "4", {0.5}},
      {kInf, 1, "inf", {0.5}},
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
  // Negative ipre, negative weight: every report of one call.
  const QnNsplit_Weight nw = algorithm.Calculate(-1, 2, -1);
  const std::vector<Report> expected{Error(kIpreError), Warning("-0.5"),
                                     Error(kRatioError), Error(kWeightError)};
  EXPECT_EQ(reporter.Reports(), expected);
  EXPECT_EQ(nw.fN, 0);
  EXPECT_EQ(nw.fW, 0.0);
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

TEST_F(ImportanceAlgorithmTest, WeightErrorThenDecidesWithThatWeight) {
  const QnNsplit_Weight zero = algorithm.Calculate(1, 2, 0);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kWeightError)});
  EXPECT_EQ(zero.fN, 2);
  EXPECT_EQ(zero.fW, 0.0);

  reporter.Clear();
  const QnNsplit_Weight negative = algorithm.Calculate(1, 2, -3);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kWeightError)});
  EXPECT_EQ(negative.fN, 2);
  EXPECT_EQ(negative.fW, -1.5);

  reporter.Clear();
  const QnNsplit_Weight nan = algorithm.Calculate(1, 2, kNaN);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(nan.fN, 2);
  EXPECT_TRUE(std::isnan(nan.fW));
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

TEST_F(ImportanceAlgorithmTest, SplitCountsBeyondIntAreClamped) {
  struct {
    double ratio;  // ipre, with ipost 1
    std::vector<double> deviates;
    int n;
  } const cases[] = {
      // 1 / r = 2147483646.5: still counted, with a draw.
      {4.656612876329999e-10, {0.49}, INT_MAX},
      {4.656612876329999e-10, {0.5}, INT_MAX - 1},
      // 1 / r = 2147483647: fits exactly, no draw.
      {4.656612875245797e-10, {}, INT_MAX},
      // Beyond: clamped, no draw.
      {4.656612874161595e-10, {}, INT_MAX},
      {1e-10, {}, INT_MAX},
      {1e-300, {}, INT_MAX},
      // Subnormal ratio: 1 / r overflows to infinity.
      {5e-324, {}, INT_MAX},
  };
  for (const auto& c : cases) {
    const std::size_t before = engine.Draws();
    for (double u : c.deviates) engine.Queue(u);
    const QnNsplit_Weight nw = algorithm.Calculate(c.ratio, 1, 3);
    EXPECT_EQ(nw.fN, c.n) << c.ratio;
    EXPECT_EQ(nw.fW, 3 * c.ratio) << c.ratio;
    EXPECT_EQ(engine.Draws() - before, c.deviates.size()) << c.ratio;
  }
}

TEST_F(ImportanceAlgorithmTest, ReporterThatDoesNotReturnStopsTheCall) {
  reporter.ThrowAt(1);
  EXPECT_THROW(algorithm.Calculate(-1, 2, -1), ReporterThrow);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kIpreError)});
  EXPECT_EQ(engine.Draws(), 0u);
}

TEST_F(ImportanceAlgorithmTest, WarningThatDoesNotReturnLeavesTheObjectUnwarned) {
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

// With a real engine: the expected number of copies is ipost / ipre and the
// expected total weight is the incoming weight.
TEST(ImportanceAlgorithmStatistics, UnbiasedSplitAndRoulette) {
  CLHEP::HepJamesRandom james(20261220);
  EngineScope scope{james};
  QnImportanceAlgorithm algorithm;
  RecordingReporter quiet;
  constexpr int kTrials = 400000;

  struct {
    double ipre, ipost;
  } const cases[] = {{2, 5}, {1, 3.7}, {3, 1}, {10, 1}, {1, 1.3}, {2.6, 1}};
  for (const auto& c : cases) {
    const double r = c.ipre / c.ipost;
    double sumN = 0, sumN2 = 0, sumW = 0, sumW2 = 0;
    for (int i = 0; i < kTrials; ++i) {
      const QnNsplit_Weight nw = algorithm.Calculate(c.ipre, c.ipost, 1.0);
      const double total = nw.fN * nw.fW;
      sumN += nw.fN;
      sumN2 += double(nw.fN) * nw.fN;
      sumW += total;
      sumW2 += total * total;
      if (nw.fN > 0) {
        ASSERT_DOUBLE_EQ(nw.fW, r);
      }
    }
    const double meanN = sumN / kTrials;
    const double sigmaN =
        std::sqrt((sumN2 / kTrials - meanN * meanN) / kTrials);
    const double meanW = sumW / kTrials;
    const double sigmaW =
        std::sqrt((sumW2 / kTrials - meanW * meanW) / kTrials);
    EXPECT_NEAR(meanN, 1 / r, 5 * sigmaN) << c.ipre << " / " << c.ipost;
    EXPECT_NEAR(meanW, 1.0, 5 * sigmaW) << c.ipre << " / " << c.ipost;
  }
}

}  // namespace
