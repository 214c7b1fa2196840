// Every method on a small budget against the exact case-i reference: each
// detector the method estimates well enough lies within 4 sigma of the
// exact cube average, and the weight balance and the audit hold.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "ExactFlux.hh"
#include "Problem.hh"
#include "QnException.hh"
#include "Run.hh"
#include "support/RecordingReporter.hh"

namespace voidbench {

void PrintTo(Method method, std::ostream* out) { *out << MethodName(method); }

namespace {

constexpr double kTolerance = 4.0;  // standard deviations
// A detector is compared where the run's own error estimate can be trusted.
constexpr double kComparedError = 0.3;
constexpr std::int64_t kScoringHistories = 30;

struct MethodCase {
  int problem;
  Method method;
  std::int64_t histories;
  // The least number of detectors the run must estimate well enough.
  int compared;
};

const MethodCase kCases[] = {
    {1, Method::kAnalog, 300000, 4},      {2, Method::kAnalog, 300000, 4},
    {3, Method::kAnalog, 300000, 4},      {1, Method::kWeightWindow, 60000, 3},
    {2, Method::kWeightWindow, 60000, 3}, {3, Method::kWeightWindow, 60000, 3},
    {2, Method::kImportance, 50000, 3},   {3, Method::kImportance, 60000, 3},
};

void PrintTo(const MethodCase& c, std::ostream* out) {
  *out << "problem " << c.problem << ", " << MethodName(c.method);
}

class CaseOne : public ::testing::TestWithParam<MethodCase> {};

TEST_P(CaseOne, EstimatesLieWithinFourSigmaOfTheExactCubeAverage) {
  const MethodCase& c = GetParam();
  Settings settings;
  settings.problem = c.problem;
  settings.c = Case::kAbsorber;
  settings.histories = c.histories;
  settings.seed = 20240707;
  settings.voxelSide = 10.0;
  settings.learning.iterations = 3;
  settings.learning.histories = 3000;
  // The recording reporter serves one thread (threads.sh runs the threads).
  settings.threads = 1;
  qntest::RecordingReporter reports;
  const MethodResult result = RunMethod(settings, c.method);
  for (const qntest::Report& report : reports.Reports()) {
    EXPECT_EQ(report.severity, QnWarning) << report;
  }

  const Problem problem(c.problem, Case::kAbsorber);
  const ExactFlux exact(problem);
  int compared = 0;
  for (std::size_t d = 0; d < result.flux.size(); ++d) {
    const Estimate& e = result.flux[d];
    if (!(e.RelativeError() < kComparedError) ||
        result.scoring[d] < kScoringHistories) {
      continue;
    }
    ++compared;
    const DetectorPoint& point = problem.Detectors()[d];
    const double reference =
        exact.CubeAverage(point.point, settings.detectorSide, 2, 8, 8);
    EXPECT_LT(std::fabs(e.mean - reference), kTolerance * e.sigma)
        << point.set << " (" << point.point[0] << ", " << point.point[1] << ", "
        << point.point[2] << "): " << e.mean << " +- " << e.sigma << " against "
        << reference;
  }
  EXPECT_GE(compared, c.compared);
  EXPECT_LT(std::fabs(result.balance.GetZScore()), kTolerance);
  EXPECT_LT(std::fabs(result.decisions.GetZScore()), kTolerance);
  EXPECT_EQ(result.balance.GetDecisions(), result.histories);
}

INSTANTIATE_TEST_SUITE_P(Methods, CaseOne, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace voidbench
