#include "QnWeightAudit.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "QnImportanceAlgorithm.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "support/CapturedStream.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::CapturedStream;
using qntest::EngineScope;
using qntest::RecordingReporter;
using qntest::Report;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Report kBadInput{
    "QnWeightAudit::Error()", "GeomBias0002", QnFatalError,
    "Record() - Weights must be finite numbers and counts 0 or more."};

struct Decision {
  double weightIn;
  QnNsplit_Weight decision;
};

QnWeightAudit Audit(const std::vector<Decision>& decisions) {
  QnWeightAudit audit;
  for (const Decision& d : decisions) audit.Record(d.weightIn, d.decision);
  return audit;
}

TEST(WeightAuditTest, SumsAndZScoreOfTheRecordedDifferences) {
  RecordingReporter reporter;
  // d = 1, -1 and 2: a sum of 2, a sample variance of 7/3 and so a standard
  // deviation of the sum of sqrt(3 * 7/3).
  const QnWeightAudit audit =
      Audit({{1, {2, 1}}, {1, {0, 0}}, {0.5, {5, 0.5}}});
  EXPECT_EQ(audit.GetDecisions(), 3);
  EXPECT_EQ(audit.GetWeightIn(), 2.5);
  EXPECT_EQ(audit.GetWeightOut(), 4.5);
  EXPECT_DOUBLE_EQ(audit.GetZScore(), 2 / std::sqrt(7.0));
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// A merge of the audits of two parts is the audit of the whole, whichever
// way the decisions are split, the shifts of the parts far apart included.
TEST(WeightAuditTest, MergeOfPartsIsTheAuditOfTheWhole) {
  const std::vector<Decision> all = {
      {1, {2, 1}},     {1, {0, 0}},   {0.5, {5, 0.5}}, {3, {1, 2.5}},
      {1e6, {2, 6e5}}, {2, {3, 0.7}}, {0.25, {0, 0}},  {1, {1, 1}},
  };
  const QnWeightAudit whole = Audit(all);
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    QnWeightAudit merged =
        Audit(std::vector<Decision>(all.begin(), all.begin() + cut));
    merged.Merge(Audit(std::vector<Decision>(all.begin() + cut, all.end())));
    EXPECT_EQ(merged.GetDecisions(), whole.GetDecisions()) << "cut " << cut;
    EXPECT_DOUBLE_EQ(merged.GetWeightIn(), whole.GetWeightIn()) << cut;
    EXPECT_DOUBLE_EQ(merged.GetWeightOut(), whole.GetWeightOut()) << cut;
    EXPECT_NEAR(merged.GetZScore(), whole.GetZScore(),
                1e-12 * std::fabs(whole.GetZScore()))
        << "cut " << cut;
  }
  QnWeightAudit twice = Audit(all);
  twice.Merge(twice);
  EXPECT_EQ(twice.GetDecisions(), 2 * whole.GetDecisions());
  EXPECT_EQ(twice.GetWeightIn(), 2 * whole.GetWeightIn());
}

TEST(WeightAuditTest, FromSumsBuildsTheSameAudit) {
  const QnWeightAudit audit =
      Audit({{1, {2, 1}}, {1, {0, 0}}, {0.5, {5, 0.5}}, {0.1, {3, 0.3}}});
  const QnWeightAudit copy = QnWeightAudit::FromSums(audit.GetSums());
  std::ostringstream a, b;
  a << std::hexfloat << audit;
  b << std::hexfloat << copy;
  EXPECT_EQ(a.str(), b.str());
  const QnWeightAudit::Sums s = copy.GetSums();
  const QnWeightAudit::Sums t = audit.GetSums();
  EXPECT_EQ(s.decisions, t.decisions);
  EXPECT_EQ(s.shift, t.shift);
  EXPECT_EQ(s.weightIn, t.weightIn);
  EXPECT_EQ(s.weightOut, t.weightOut);
  EXPECT_EQ(s.sum, t.sum);
  EXPECT_EQ(s.shiftedSquares, t.shiftedSquares);
}

TEST(WeightAuditTest, ZScoreWhereItIsUndefinedOrCertain) {
  struct {
    const char* what;
    std::vector<Decision> decisions;
    double z;
  } const cases[] = {
      {"nothing recorded", {}, 0},
      {"one decision", {{1, {0, 0}}}, 0},
      {"every decision exact", {{1, {2, 0.5}}, {3, {1, 3}}, {2, {4, 0.5}}}, 0},
      {"the same loss every time", {{1, {1, 0.5}}, {2, {1, 1.5}}}, -kInf},
      {"the same gain every time", {{1, {3, 1}}, {1, {1, 3}}}, kInf},
      // 49 * (1.0 / 49) is 1 - 2^-53 in double: rounding, not a loss.
      {"an exact split but for rounding",
       {{1, {49, 1.0 / 49}}, {1, {49, 1.0 / 49}}, {3, {1, 3}}},
       0},
      {"a loss of 2^-40 is rounding",
       {{1, {1, 1 - 0x1p-40}}, {4, {1, 4 - 0x1p-38}}},
       0},
      {"a loss of 2^-39 is not",
       {{1, {1, 1 - 0x1p-39}}, {1, {1, 1 - 0x1p-39}}},
       -kInf},
      {"sums beyond a double", {{0, {1, 1e308}}, {0, {1, 1e308}}}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Audit(c.decisions).GetZScore(), c.z) << c.what;
  }
}

TEST(WeightAuditTest, VarianceKeepsItsPrecisionBesideALargeDifference) {
  // d = 1e8, 1e8 + 1, 1e8 + 2: variance 1, which sums of d and d^2 lose.
  const QnWeightAudit audit =
      Audit({{0, {1, 1e8}}, {0, {1, 1e8 + 1}}, {0, {1, 1e8 + 2}}});
  EXPECT_DOUBLE_EQ(audit.GetZScore(), (3e8 + 3) / std::sqrt(3.0));
}

TEST(WeightAuditTest, BadInputIsReportedAndLeftOut) {
  const Decision bad[] = {
      {kNaN, {1, 1}}, {kInf, {1, 1}},  {1, {1, kNaN}},  {1, {1, -kInf}},
      {1, {-1, 1}},   {1, {2, 1e308}}, {-kInf, {0, 0}}, {1, {-2147483647, 0}},
  };
  for (const Decision& d : bad) {
    RecordingReporter reporter;
    QnWeightAudit audit = Audit({{1, {2, 0.5}}, {1, {0, 0}}});
    const double z = audit.GetZScore();
    audit.Record(d.weightIn, d.decision);
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{kBadInput})
        << d.weightIn << " " << d.decision;
    EXPECT_EQ(audit.GetDecisions(), 2);
    EXPECT_EQ(audit.GetWeightIn(), 2);
    EXPECT_EQ(audit.GetWeightOut(), 1);
    EXPECT_EQ(audit.GetZScore(), z);
  }
}

TEST(WeightAuditTest, SignedAndZeroWeightsAreSoundInput) {
  RecordingReporter reporter;
  const QnWeightAudit audit =
      Audit({{0, {0, 0}}, {-1, {1, -1}}, {0, {3, 0}}, {-0.0, {1, -0.0}}});
  EXPECT_EQ(audit.GetDecisions(), 4);
  EXPECT_EQ(audit.GetZScore(), 0);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST(WeightAuditTest, PrinterWritesOneLineInTheStreamFormatting) {
  const QnWeightAudit audit =
      Audit({{1, {2, 1}}, {1, {0, 0}}, {0.5, {5, 0.5}}});
  std::ostringstream target;
  CapturedStream captured(target);
  target.precision(3);
  std::ostream& returned = target << audit;
  EXPECT_EQ(&returned, &target);
  EXPECT_EQ(captured.Text(),
            "decisions 3, weight in 2.5, weight out 4.5, z = 0.756\n");
  EXPECT_TRUE(captured.Flushes().empty());
  std::ostringstream empty;
  empty << QnWeightAudit();
  EXPECT_EQ(empty.str(), "decisions 0, weight in 0, weight out 0, z = 0\n");
}

// Incoming weights over four decades, cycled through by the audits below.
constexpr double kWeights[] = {0.01, 0.03, 0.1, 0.3, 0.7, 1, 1.5, 3, 7, 20, 90};
constexpr long kDecisions = 1000000;

// The audit of kDecisions decisions made by `decide` on the given weights.
template <class Decide, std::size_t N>
QnWeightAudit AuditOf(const double (&weights)[N], Decide decide) {
  QnWeightAudit audit;
  for (long i = 0; i < kDecisions; ++i) {
    const double weight = weights[i % N];
    audit.Record(weight, decide(weight));
  }
  return audit;
}

// Each parameter set gets an audit of its own, so that no set's bias can
// hide among the others'.
class WeightAuditStatistics : public ::testing::Test {
 protected:
  CLHEP::MTwistEngine fEngine{20261231};
  EngineScope fScope{fEngine};
  RecordingReporter fReporter;  // the ratio warnings outside [0.25, 4]
};

TEST_F(WeightAuditStatistics, ImportanceAlgorithmStaysWithinFiveSigma) {
  struct {
    double ipre, ipost;
  } const cases[] = {{1, 2}, {2, 5}, {1, 3.7}, {2, 1},
                     {7, 3}, {1, 1}, {1, 20},  {30, 1}};
  for (const auto& c : cases) {
    const QnImportanceAlgorithm algorithm;
    const QnWeightAudit audit = AuditOf(kWeights, [&](double w) {
      return algorithm.Calculate(c.ipre, c.ipost, w);
    });
    EXPECT_EQ(audit.GetDecisions(), kDecisions);
    EXPECT_LT(std::fabs(audit.GetZScore()), 5) << c.ipre << " / " << c.ipost;
  }
  for (const Report& report : fReporter.Reports()) {
    EXPECT_EQ(report.severity, QnWarning) << report;
  }
}

TEST_F(WeightAuditStatistics, WeightWindowAlgorithmStaysWithinFiveSigma) {
  const std::string upper =
      "QnWeightWindowAlgorithm() - upper factor must be a positive number.";
  const std::string survival =
      "QnWeightWindowAlgorithm() - survival factor must be a positive "
      "number.";
  const std::string limit =
      "QnWeightWindowAlgorithm() - roulette limit must be at least 1.";
  struct {
    double upperFactor, survivalFactor;
    int rouletteLimit;
    double lowerWeight;
    std::vector<std::string> reports;  // by the constructor
  } const cases[] = {
      {4, 2, 4, 1, {}},      // the weights span roulette at its floor to splits
      {5, 3, 5, 0.1, {}},    // the example's windows
      {2, 1.5, 100, 3, {}},  // a narrow window
      {3, 1.2, 2, 0.5, {}},  // roulette at the floor 1/2 and above it
      // Senseless sets: no decision loses weight all the same.
      {4, 0.5, 5, 1, {}},          // survivors between 0.5 and 1 pass
      {4, 2, 0, 1, {limit}},       // sure survivors keep their weight
      {-2, 2, 5, 1, {upper}},      // no window: every particle passes
      {4, kNaN, 5, 1, {survival}}  // every roulette a sure survivor
  };
  for (const auto& c : cases) {
    fReporter.Clear();
    const QnWeightWindowAlgorithm algorithm(c.upperFactor, c.survivalFactor,
                                            c.rouletteLimit);
    const QnWeightAudit audit = AuditOf(kWeights, [&](double w) {
      return algorithm.Calculate(w, c.lowerWeight);
    });
    const std::string set = std::to_string(c.upperFactor) + " " +
                            std::to_string(c.survivalFactor) + " " +
                            std::to_string(c.rouletteLimit);
    EXPECT_EQ(fReporter.Descriptions(), c.reports) << set;
    EXPECT_EQ(audit.GetDecisions(), kDecisions) << set;
    EXPECT_LT(std::fabs(audit.GetZScore()), 5) << set;
  }
}

// Games of the test's own on unit weights. A roulette at probability 1/2
// that raises its survivor to twice the weight is sound; one that forgets
// to raise it, or raises it 1% short, loses weight; a split of ratio 2.5
// that always makes 3 copies of weight 1 / 2.5 makes it.
TEST_F(WeightAuditStatistics, LossOrGainIsFlaggedFarOut) {
  constexpr double kUnit[] = {1};
  const auto roulette = [this](double raise) {
    return [this, raise](double w) {
      return fEngine.flat() < 0.5 ? QnNsplit_Weight{1, raise * w}
                                  : QnNsplit_Weight{0, 0.0};
    };
  };
  EXPECT_LT(std::fabs(AuditOf(kUnit, roulette(2)).GetZScore()), 5);
  EXPECT_LT(AuditOf(kUnit, roulette(1)).GetZScore(), -500);
  EXPECT_LT(AuditOf(kUnit, roulette(1.98)).GetZScore(), -5);
  const QnWeightAudit rounded = AuditOf(kUnit, [](double w) {
    return QnNsplit_Weight{3, w / 2.5};
  });
  EXPECT_EQ(rounded.GetZScore(), kInf);
}

}  // namespace
