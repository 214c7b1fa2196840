// The methods on small problems with fixed seeds: unbiased against the
// exact answers, and the biased ones worth their cost.

#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Biasing.hh"
#include "DiscreteOrdinates.hh"
#include "ExactSolution.hh"
#include "Learning.hh"
#include "QnException.hh"
#include "QnLogicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "Run.hh"
#include "SlabGeometry.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

namespace slabshield {

// Names the method in test output.
void PrintTo(Method method, std::ostream* out) { *out << MethodName(method); }

namespace {

constexpr double kTolerance = 4.0;  // standard deviations
constexpr std::uint32_t kSeed = 20240601;
const Method kMethods[] = {Method::kAnalog, Method::kImportance,
                           Method::kWeightWindow, Method::kGenerated};

// The generated method learns from fewer histories than the program's
// default, as these problems are small: enough for a run or two that
// advance the windows and the final one.
BiasingParameters DefaultBiasing(const Problem& problem) {
  BiasingParameters parameters;
  parameters.importanceRatio = DefaultImportanceRatio(problem);
  parameters.learnHistories = 60000;
  return parameters;
}

// Collects library reports, so that a test can insist there were none.
using ReportCounter = qntest::RecordingReporter;

// Source weight against the weight transmitted, reflected and absorbed, and
// every decision's weight before and after it: conserved within 5 sigma.
void ExpectBalanced(const MethodResult& result) {
  EXPECT_EQ(result.balance.GetDecisions(), result.histories);
  EXPECT_EQ(result.balance.GetWeightIn(),
            static_cast<double>(result.histories));
  EXPECT_LT(std::fabs(result.balance.GetZScore()), 5.0) << result.balance;
  EXPECT_LT(std::fabs(result.decisions.GetZScore()), 5.0) << result.decisions;
  EXPECT_GT(result.decisions.GetDecisions(), result.histories);
}

void ExpectAgrees(const Estimate& estimate, double exact, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_GT(estimate.sigma, 0.0);
  EXPECT_LT(std::fabs(estimate.mean - exact), kTolerance * estimate.sigma)
      << "estimate " << estimate.mean << " +- " << estimate.sigma << ", exact "
      << exact;
}

TEST(SlabGeometry, LayersAreReplicasOfThePlacedShield) {
  const SlabGeometry geometry(4);
  EXPECT_EQ(geometry.World().GetName(), "World");
  EXPECT_EQ(geometry.Shield().GetName(), "Shield");
  EXPECT_TRUE(
      geometry.World().GetLogicalVolume()->IsAncestor(&geometry.Shield()));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(&geometry.Cell(k).GetPhysicalVolume(), &geometry.Shield());
    EXPECT_EQ(geometry.Cell(k).GetReplicaNumber(), k);
  }
  EXPECT_EQ(&geometry.Cell(-1).GetPhysicalVolume(), &geometry.World());
  EXPECT_EQ(&geometry.Cell(4).GetPhysicalVolume(), &geometry.World());
  EXPECT_NE(geometry.Cell(-1), geometry.Cell(4));
  // And back: every region from its cell, every other cell none.
  for (int region = -1; region <= 4; ++region) {
    EXPECT_EQ(geometry.Region(geometry.Cell(region)), region);
  }
  const SlabGeometry other(4);
  for (const QnGeometryCell& cell :
       {QnGeometryCell(geometry.Shield(), -1),
        QnGeometryCell(geometry.Shield(), 4),
        QnGeometryCell(geometry.World(), 2),
        QnGeometryCell(geometry.World(), -1), other.Cell(0), other.Cell(-1)}) {
    EXPECT_EQ(geometry.Region(cell), 5) << cell;
  }
}

TEST(Biasing, ImportanceSplitsByTheRatioAtEachInnerFace) {
  ReportCounter reports;
  const SlabGeometry geometry(3);
  BiasingParameters parameters;
  parameters.importanceRatio = 2.0;
  const auto biasing = MakeBiasing(Method::kImportance, geometry, parameters);
  // Importances 1, 2, 4 in the layers and their neighbours' outside, so
  // these decisions need no random number.
  const QnNsplit_Weight enter = biasing->Cross(-1, 0, 1.0);
  EXPECT_EQ(enter.fN, 1);
  EXPECT_EQ(enter.fW, 1.0);
  const QnNsplit_Weight deeper = biasing->Cross(1, 2, 0.5);
  EXPECT_EQ(deeper.fN, 2);
  EXPECT_EQ(deeper.fW, 0.25);
  const QnNsplit_Weight leave = biasing->Cross(2, 3, 0.25);
  EXPECT_EQ(leave.fN, 1);
  EXPECT_EQ(leave.fW, 0.25);
  EXPECT_FALSE(biasing->ImplicitCapture(1));
  EXPECT_TRUE(reports.Reports().empty());
}

TEST(Biasing, WeightWindowsFollowTheInverseImportance) {
  ReportCounter reports;
  const SlabGeometry geometry(3);
  BiasingParameters parameters;
  parameters.importanceRatio = 2.0;
  const auto biasing = MakeBiasing(Method::kWeightWindow, geometry, parameters);
  // Layer k's window is [1, 5] / (3 * 2^k): weight 1 fits layer 0, and is
  // split in two for layer 1, whose window reaches to 5/6.
  const QnNsplit_Weight enter = biasing->Cross(-1, 0, 1.0);
  EXPECT_EQ(enter.fN, 1);
  EXPECT_EQ(enter.fW, 1.0);
  const QnNsplit_Weight deeper = biasing->Cross(0, 1, 1.0);
  EXPECT_EQ(deeper.fN, 2);
  EXPECT_EQ(deeper.fW, 0.5);
  // Behind the shield the last layer's window holds.
  const QnNsplit_Weight leave = biasing->Cross(2, 3, 0.25);
  EXPECT_EQ(leave.fN, 1);
  EXPECT_EQ(leave.fW, 0.25);
  EXPECT_TRUE(biasing->ImplicitCapture(1));
  const QnNsplit_Weight collided = biasing->Collide(2, 0.25);
  EXPECT_EQ(collided.fN, 1);
  EXPECT_EQ(collided.fW, 0.25);
  EXPECT_TRUE(reports.Reports().empty());
}

class Unbiased : public testing::TestWithParam<Method> {};

TEST_P(Unbiased, RodModelMatchesTheExactAnswer) {
  ReportCounter reports;
  const Problem problem{Model::kRod, 5.0, 10, 0.5};
  const auto exact = Exact(problem);
  ASSERT_TRUE(exact.has_value());
  const MethodResult result =
      RunMethod(problem, DefaultBiasing(problem), GetParam(), 20000, kSeed);
  EXPECT_EQ(result.histories, 20000);
  ExpectAgrees(result.transmission, exact->transmission, "transmission");
  ExpectAgrees(result.reflection, exact->reflection, "reflection");
  ExpectAgrees(result.absorption, 1.0 - exact->transmission - exact->reflection,
               "absorption");
  ExpectBalanced(result);
  if (GetParam() == Method::kAnalog) {
    // One particle, all of its weight accounted for.
    EXPECT_EQ(result.balance.GetZScore(), 0.0);
    EXPECT_EQ(result.balance.GetWeightOut(), result.balance.GetWeightIn());
    EXPECT_EQ(result.decisions.GetWeightOut(), result.decisions.GetWeightIn());
  }
  ASSERT_EQ(result.forward.size(), 11u);
  EXPECT_DOUBLE_EQ(result.forward[0].mean, 1.0);
  for (std::size_t k = 1; k < result.forward.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "boundary " << k);
    ExpectAgrees(result.forward[k], exact->forward[k], "forward weight");
  }
  EXPECT_TRUE(reports.Reports().empty());
}

TEST_P(Unbiased, PureAbsorberInThreeDimensions) {
  const Problem problem{Model::kSlab3d, 4.0, 8, 0.0};
  const MethodResult result =
      RunMethod(problem, DefaultBiasing(problem), GetParam(), 20000, kSeed);
  ExpectAgrees(result.transmission, std::exp(-4.0), "transmission");
  EXPECT_EQ(result.reflection.mean, 0.0);
  ExpectBalanced(result);
}

TEST_P(Unbiased, IsotropicScatteringAgreesWithTheReference) {
  // The discrete-ordinates reference is good to 1e-8, far inside 4 sigma.
  const Problem problem{Model::kSlab3d, 3.0, 6, 0.7};
  const OrdinatesSolution reference = SolveOrdinates(problem);
  ReportCounter reports;
  const MethodResult result =
      RunMethod(problem, DefaultBiasing(problem), GetParam(), 20000, kSeed);
  ExpectAgrees(result.transmission, reference.transmission, "transmission");
  ExpectAgrees(result.reflection, reference.reflection, "reflection");
  ASSERT_EQ(result.forward.size(), reference.forward.size());
  EXPECT_DOUBLE_EQ(result.forward[0].mean, 1.0);
  for (std::size_t k = 1; k < result.forward.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "boundary " << k);
    ExpectAgrees(result.forward[k], reference.forward[k], "forward weight");
  }
  EXPECT_TRUE(reports.Reports().empty());
}

TEST_P(Unbiased, IsotropicScatteringAgreesWithAnalog) {
  // No closed form: every method must agree with a long analog run.
  const Problem problem{Model::kSlab3d, 3.0, 6, 0.7};
  const BiasingParameters parameters = DefaultBiasing(problem);
  static const MethodResult reference =
      RunMethod(problem, parameters, Method::kAnalog, 200000, kSeed + 1);
  const MethodResult result =
      RunMethod(problem, parameters, GetParam(), 20000, kSeed);
  for (auto [estimate, truth] :
       {std::pair{result.transmission, reference.transmission},
        std::pair{result.reflection, reference.reflection}}) {
    const double sigma = std::hypot(estimate.sigma, truth.sigma);
    EXPECT_LT(std::fabs(estimate.mean - truth.mean), kTolerance * sigma)
        << estimate.mean << " +- " << estimate.sigma << " against "
        << truth.mean << " +- " << truth.sigma;
  }
  ExpectBalanced(result);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, Unbiased, testing::ValuesIn(kMethods),
                         [](const testing::TestParamInfo<Method>& param) {
                           std::string name = MethodName(param.param);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(Gain, BiasedMethodsBeatAnalogPerParticleTracked) {
  // A figure of merit with particles tracked for time, so that the test
  // measures no clock: 1 / (relative variance per history x particles per
  // history). An analog history scores 0 or 1, so its relative variance is
  // exactly (1 - T) / T.
  const Problem problem{Model::kRod, 10.0, 10, 0.5};
  const double t = RodTransmission(10.0, 0.5);
  const double analogMerit = t / (1.0 - t);
  for (Method method :
       {Method::kImportance, Method::kWeightWindow, Method::kGenerated}) {
    SCOPED_TRACE(MethodName(method));
    const MethodResult result =
        RunMethod(problem, DefaultBiasing(problem), method, 20000, kSeed);
    ExpectAgrees(result.transmission, t, "transmission");
    const double relative = result.transmission.RelativeError();
    const double variancePerHistory =
        relative * relative * static_cast<double>(result.histories);
    const double merit = 1.0 / (variancePerHistory * result.trackedPerHistory);
    EXPECT_GT(merit, 5.0 * analogMerit);
  }
}

TEST(Run, OneSeedGivesOneResult) {
  const Problem problem{Model::kSlab3d, 2.0, 4, 0.5};
  const BiasingParameters parameters = DefaultBiasing(problem);
  for (Method method : kMethods) {
    const MethodResult first = RunMethod(problem, parameters, method, 500, 7);
    const MethodResult again = RunMethod(problem, parameters, method, 500, 7);
    const MethodResult other = RunMethod(problem, parameters, method, 500, 8);
    EXPECT_EQ(first.transmission.mean, again.transmission.mean);
    EXPECT_EQ(first.reflection.mean, again.reflection.mean);
    EXPECT_EQ(first.trackedPerHistory, again.trackedPerHistory);
    EXPECT_NE(first.reflection.mean, other.reflection.mean);
  }
  std::set<long> seeds;
  for (Method method : kMethods) seeds.insert(MethodSeed(7, method));
  EXPECT_EQ(seeds.size(), std::size(kMethods));
}

TEST(Run, AnalogTracksOneParticlePerHistory) {
  const Problem problem{Model::kRod, 3.0, 3, 0.5};
  const MethodResult result =
      RunMethod(problem, DefaultBiasing(problem), Method::kAnalog, 1000, kSeed);
  EXPECT_EQ(result.trackedPerHistory, 1.0);
  EXPECT_LE(result.transmittingHistories, 1000);
  // Each analog history transmits its whole weight or nothing.
  EXPECT_DOUBLE_EQ(result.transmission.mean * 1000.0,
                   static_cast<double>(result.transmittingHistories));
}

TEST(Run, ProgressIsReportedUpToTheLastHistory) {
  const Problem problem{Model::kRod, 1.0, 2, 0.5};
  std::vector<std::int64_t> seen;
  RunMethod(problem, DefaultBiasing(problem), Method::kAnalog, 3000, kSeed,
            [&seen](std::int64_t done) { seen.push_back(done); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 3000);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
}

TEST(Run, ProgressCountsTheLearningHistoriesToo) {
  const Problem problem{Model::kRod, 1.0, 2, 0.5};
  BiasingParameters parameters = DefaultBiasing(problem);
  parameters.learnHistories = 60000;
  // The learning's count goes up to its budget, then the production's.
  EXPECT_EQ(HistoriesToRun(Method::kGenerated, parameters, 3000), 63000);
  EXPECT_EQ(HistoriesToRun(Method::kWeightWindow, parameters, 3000), 3000);
  std::vector<std::int64_t> seen;
  std::vector<std::string> warnings;
  const MethodResult result = RunMethod(
      problem, parameters, Method::kGenerated, 3000, kSeed,
      [&seen](std::int64_t done) { seen.push_back(done); }, {},
      [&warnings](const std::string& w) { warnings.push_back(w); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 63000);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_EQ(result.histories, 3000);
  // An analog run, one that plays its windows and settles, the final one.
  EXPECT_EQ(result.LearningHistories(), 60000);
  EXPECT_EQ(result.learning.size(), 3u);
  EXPECT_EQ(result.reach.stop, QnLearningSchedule::Stop::kCovered);
  EXPECT_TRUE(warnings.empty());
}

// A budget too small to reach the back: the run goes on with what was
// learnt, and is warned before it starts how many layers lack a window.
TEST(Run, WarnsBeforeTheProductionRunOfLayersWithoutAWindow) {
  const Problem problem{Model::kRod, 60.0, 60, 0.5};
  BiasingParameters parameters = DefaultBiasing(problem);
  parameters.learnHistories = 5000;
  std::vector<std::string> warnings;
  std::int64_t doneAtWarning = -1;
  std::int64_t done = 0;
  const MethodResult result = RunMethod(
      problem, parameters, Method::kGenerated, 100, kSeed,
      [&done](std::int64_t d) { done = d; }, {},
      [&](const std::string& w) {
        warnings.push_back(w);
        doneAtWarning = done;
      });
  EXPECT_EQ(result.reach.stop, QnLearningSchedule::Stop::kHistories);
  const int without = result.reach.layersWithoutWindow;
  EXPECT_GT(without, 30);
  EXPECT_EQ(result.reach.cellsFallback, without + 2);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "the learnt windows leave " + std::to_string(without) +
                             " of 60 layers of the shield without a window: "
                             "the limit of histories (--learn-histories) ran "
                             "out first. The run goes on with what was "
                             "learnt.");
  EXPECT_EQ(doneAtWarning, 5000);  // learnt, the production not begun
  int zero = 0;
  for (double lower : result.lowerWeights) zero += lower > 0 ? 0 : 1;
  EXPECT_EQ(zero, without);
}

TEST(Learning, TheScheduleCoversTheShieldThenTheWindowsFollowScores) {
  ReportCounter reports;
  const Problem problem{Model::kRod, 15.0, 15, 0.5};
  BiasingParameters parameters = DefaultBiasing(problem);
  parameters.learnHistories = BiasingParameters{}.learnHistories;
  const SlabGeometry geometry(problem.layers);
  const LearntWindows learnt =
      LearnWindows(problem, parameters, geometry, {kSeed, 0});

  // Small runs by W/N while the windows advance, the first analog; a larger
  // final one, after which they follow S/W.
  ASSERT_GE(learnt.runs.size(), 3u);
  EXPECT_LT(learnt.runs[0].layersScored, problem.layers);
  for (std::size_t i = 0; i + 1 < learnt.runs.size(); ++i) {
    EXPECT_FALSE(learnt.runs[i].byScores) << "run " << i;
    EXPECT_EQ(learnt.runs[i].histories, 5000) << "run " << i;
  }
  EXPECT_TRUE(learnt.runs.back().byScores);
  EXPECT_EQ(learnt.runs.back().histories, 50000);
  EXPECT_EQ(learnt.runs.back().layersScored, problem.layers);
  for (const LearningRun& run : learnt.runs) {
    EXPECT_GE(run.cpuSeconds, 0.0);
    EXPECT_GE(run.tracked, run.histories);
  }
  EXPECT_EQ(learnt.reach.stop, QnLearningSchedule::Stop::kCovered);
  EXPECT_EQ(learnt.reach.layersWithoutWindow, 0);
  EXPECT_EQ(learnt.reach.cellsListed, 17);
  EXPECT_EQ(learnt.reach.cellsUsable, 15);
  EXPECT_EQ(learnt.reach.cellsNoisy, 0);
  EXPECT_EQ(learnt.reach.cellsFallback, 2);
  // The source sits at the survival weight; deeper, the learnt bounds stay
  // near the hand-set ones, which follow the expected attenuation.
  const std::vector<double> handSet =
      MakeBiasing(Method::kWeightWindow, geometry, parameters)
          ->LayerLowerWeights();
  std::vector<double> lowerWeights;
  for (int layer = 0; layer < problem.layers; ++layer) {
    lowerWeights.push_back(learnt.stores.front()->GetLowerWeight(
        geometry.Cell(layer), BeamEnergy()));
  }
  ASSERT_EQ(lowerWeights.size(), handSet.size());
  EXPECT_DOUBLE_EQ(lowerWeights[0], 1.0 / parameters.survivalFactor);
  for (std::size_t k = 0; k < handSet.size(); ++k) {
    EXPECT_GT(lowerWeights[k], 0.5 * handSet[k]) << "layer " << k;
    EXPECT_LT(lowerWeights[k], 2.0 * handSet[k]) << "layer " << k;
  }
  // The vacuum is never entered: leaving plays no game.
  EXPECT_EQ(
      learnt.stores.front()->GetLowerWeight(geometry.Cell(-1), BeamEnergy()),
      0);
  EXPECT_EQ(
      learnt.stores.front()->GetLowerWeight(geometry.Cell(15), BeamEnergy()),
      0);
  EXPECT_TRUE(reports.Reports().empty());
}

TEST(Biasing, ImplicitCaptureOnlyWhereAWindowIs) {
  ReportCounter reports;
  const SlabGeometry geometry(3);
  auto windows = std::make_unique<QnWeightWindowStore>(geometry.World());
  windows->SetGeneralUpperEnergyBounds({UpperEnergyBound()});
  const double lower[] = {0.0, 0.5, 0.0, 0.25, 0.0};
  for (int region = -1; region <= 3; ++region) {
    windows->AddLowerWeights(geometry.Cell(region), {lower[region + 1]});
  }
  const auto biasing = MakeWeightWindowBiasing(geometry, BiasingParameters{},
                                               std::move(windows));
  const bool implicit[] = {false, true, false, true, false};
  for (int region = -1; region <= 3; ++region) {
    EXPECT_EQ(biasing->ImplicitCapture(region), implicit[region + 1])
        << "region " << region;
  }
  // No window: no game.
  const QnNsplit_Weight pass = biasing->Cross(0, 1, 7.0);
  EXPECT_EQ(pass.fN, 1);
  EXPECT_EQ(pass.fW, 7.0);
  EXPECT_TRUE(reports.Reports().empty());
}

// Importances 50 times higher in each layer would make a history split into
// millions of particles. The budget stops a history's splitting (or the cap
// each split) and the answer stays unbiased.
TEST(Run, SteepImportancesFinishUnderTheLimits) {
  ReportCounter reports;  // the importance jump is warned about
  const Problem problem{Model::kRod, 4.0, 4, 0.5};
  const auto exact = Exact(problem);
  ASSERT_TRUE(exact.has_value());
  struct {
    int maxSplit;
    std::int64_t maxHistoryCopies;
    bool capped, refused;
  } const cases[] = {{100, 1000, false, true}, {5, 1000000, true, false}};
  for (const auto& c : cases) {
    for (Method method : {Method::kImportance, Method::kWeightWindow}) {
      SCOPED_TRACE(testing::Message()
                   << MethodName(method) << ", max split " << c.maxSplit
                   << ", budget " << c.maxHistoryCopies);
      BiasingParameters parameters;
      parameters.importanceRatio = 50.0;
      parameters.maxSplit = c.maxSplit;
      parameters.maxHistoryCopies = c.maxHistoryCopies;
      const MethodResult result =
          RunMethod(problem, parameters, method, 2000, kSeed);
      EXPECT_EQ(result.cappedDecisions > 0, c.capped);
      EXPECT_EQ(result.refusedDecisions > 0, c.refused);
      EXPECT_EQ(result.historiesAtBudget > 0, c.refused);
      EXPECT_LE(result.historiesAtBudget, 2000);
      EXPECT_LE(result.trackedPerHistory, 1.0 + c.maxHistoryCopies);
      ExpectAgrees(result.transmission, exact->transmission, "transmission");
      ExpectBalanced(result);
    }
  }
}

TEST(Run, TheEngineIsPutBack) {
  CLHEP::HepRandomEngine* before = CLHEP::HepRandom::getTheEngine();
  const Problem problem{Model::kRod, 1.0, 1, 0.5};
  RunMethod(problem, DefaultBiasing(problem), Method::kWeightWindow, 10, kSeed);
  EXPECT_EQ(CLHEP::HepRandom::getTheEngine(), before);
}

}  // namespace
}  // namespace slabshield
