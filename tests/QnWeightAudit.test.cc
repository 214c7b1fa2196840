#include "QnWeightAudit.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/CapturedStream.hh"
#include "support/RecordingReporter.hh"

using qntest::CapturedStream;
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

}  // namespace
