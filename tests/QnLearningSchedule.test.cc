/*
 * Tests the learning schedule with a small Monte Carlo model of a rod whose currents are known in
 * closed form, and with hand-fed histories whose windows can be worked out on paper. Learn() is
 * the loop between the two sides: while the schedule asks for histories, it plays the rod with the
 * current windows and a fresh generator, then hands the generator back through AddIteration(). The
 * rod tests compare the stopping rule, the coverage and the results with the settings and with
 * RodCurrents; the others pin window values, printed text and reports. Rod draws from CLHEP's
 * global engine, so a test that plays it first puts a seeded engine in an EngineScope.
 */
#include "QnLearningSchedule.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QnLogicalVolume.hh"
#include "QnNsplit_Weight.hh"
#include "QnSplitLimit.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightAudit.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::EngineScope;
using qntest::RecordingReporter;
using qntest::Report;

namespace {

using Stop = QnLearningSchedule::Stop;
using Basis = QnLearningSchedule::Basis;
using Settings = QnLearningSchedule::Settings;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Serves both as the survival probability in Rod and as c in RodCurrents; the comparisons with the
// exact values hold only while the two agree.
constexpr double kScatter = 0.5;
// Goes into the rod's window algorithm and, as 1/3, into the schedules as the reference lower
// weight. The product of the two is 1, the weight of a source particle.
constexpr double kSurvivalFactor = 3.0;

// Fills in the origin, code and severity that the schedule's reports share, so a test spells out
// only the description.
Report Error(const std::string& description) {
  return {"QnLearningSchedule::Error()", "GeomBias0002", QnFatalError,
          description};
}

// The rod model's exact currents for a unit beam on x = 0 of a slab [0, L]
// of scattering ratio c, written from the back face (y = L - x):
// psi+ = T (cosh(k y) + a y S(k y)), psi- = T (c/2) y S(k y), k = sqrt(1 - c),
// a = 1 - c/2, S(z) = sinh(z) / z; T from psi+(0) = 1.
struct RodCurrents {
  double thickness;
  double c;
  // The limit 1 at z = 0 avoids 0/0, which would otherwise arise at the back face, where y is 0,
  // and for c = 1, where k is 0.
  double S(double z) const { return z == 0 ? 1.0 : std::sinh(z) / z; }
  // Forward current up to the factor T. It is 1 at y = 0, so the forward current at the back face
  // is T itself. The square root needs c of at most 1.
  double Unscaled(double y) const {
    const double k = std::sqrt(1 - c);
    return std::cosh(k * y) + (1 - c / 2) * y * S(k * y);
  }
  // For 60 mean free paths and c = 0.5, k is about 0.707 and the result about 3.6e-19, far too
  // small for an analog run to score; for 20 it is about 7e-7.
  double Transmission() const { return 1.0 / Unscaled(thickness); }
  double Forward(double x) const {
    return Transmission() * Unscaled(thickness - x);
  }
  // Vanishes at x = thickness, since nothing enters the rod from behind.
  double Backward(double x) const {
    const double y = thickness - x;
    return Transmission() * (c / 2) * y * S(std::sqrt(1 - c) * y);
  }
};

// A rod of `layers` layers of one mean free path: particles move along +x
// or -x, scatter forward or back with equal probability, and survive a
// collision with probability c. Layer k is the cell (Rod, k), the vacuum
// before it (World, 0), behind it (World, 1). With windows, the weight-
// window game at every crossing into a layer and every collision in a
// layer with a window, under implicit capture there; elsewhere analog.
class Rod {
 public:
  explicit Rod(int layers) : fLayers(layers) {}

  // Region numbers run along x: -1 is the vacuum in front and fLayers the vacuum behind, so a
  // crossing is just region plus direction.
  QnGeometryCell Cell(int region) const {
    if (region < 0) return {fWorld, 0};
    if (region >= fLayers) return {fWorld, 1};
    return {fRod, region};
  }
  // Includes both vacuum cells, so 60 layers give 62 cells, the count the tests expect as listed.
  std::vector<QnGeometryCell> Cells() const {
    std::vector<QnGeometryCell> cells;
    for (int region = -1; region <= fLayers; ++region) {
      cells.push_back(Cell(region));
    }
    return cells;
  }
  const QnVPhysicalVolume& World() const { return fWorld; }
  int Layers() const { return fLayers; }

  struct Result {
    double mean = 0;
    double sigma = 0;
    QnWeightAudit audit;
  };

  // Plays the histories and returns the mean transmitted weight with its standard error. Without
  // windows the lower weights stay 0, which makes the whole run analog; without a generator
  // nothing is recorded for learning. The error divides by n - 1, so at least two histories are
  // needed.
  Result Run(long histories, const QnWeightWindowStore* windows,
             QnImportanceGenerator* generator) const {
    std::vector<double> lower(static_cast<std::size_t>(fLayers), 0.0);
    if (windows) {
      for (int k = 0; k < fLayers; ++k) {
        lower[static_cast<std::size_t>(k)] =
            windows->GetLowerWeight(Cell(k), 1.0);
      }
    }
    // One object serves the whole run: its bank and tally restart with each history, while the
    // audit gathers the decisions of the run. It refers to `lower` and must not outlive it.
    History history(*this, lower, generator);
    double sum = 0;
    double squares = 0;
    for (long h = 0; h < histories; ++h) {
      const double t = history.Run();
      sum += t;
      squares += t * t;
    }
    Result result;
    const auto n = static_cast<double>(histories);
    result.mean = sum / n;
    // Standard error of the mean, not the spread of one history. Tallies of 0 and 2 have mean 1
    // and mean square 2, giving sqrt((2 - 1) / 1) = 1.
    result.sigma =
        std::sqrt((squares / n - result.mean * result.mean) / (n - 1));
    result.audit = history.audit;
    return result;
  }

 private:
  struct Particle {
    double x;  // in mean free paths; layer k spans [k, k + 1]
    int region;
    int direction;  // +1 or -1
    double w;
    // The latest entry of this particle's track. Banked copies carry it along, so their later
    // entries and scores link back to the same ancestor.
    QnImportanceGenerator::Entry entry;
  };

  struct History {
    History(const Rod& r, const std::vector<double>& l,
            QnImportanceGenerator* g)
        : rod(r), lower(l), generator(g) {}

    const Rod& rod;
    const std::vector<double>& lower;
    QnImportanceGenerator* generator;
    QnWeightAudit audit;
    QnSplitLimit limit{100, 1000000};
    std::vector<Particle> bank;
    double transmitted = 0;

    // Asks for the engine at each call, so the draws follow whichever engine is installed at the
    // time. CLHEP's flat() excludes 0, which keeps the logarithm in Track() finite.
    static double Flat() { return CLHEP::HepRandom::getTheEngine()->flat(); }

    // Returns the number of particles that go on and the weight of each; a count of 0 ends the
    // track. Vacuum and layers without a window hand back one particle of unchanged weight, and
    // these cases stay out of the audit.
    QnNsplit_Weight Game(int region, double w) {
      if (region < 0 || region >= rod.fLayers) return {1, w};
      const double l = lower[static_cast<std::size_t>(region)];
      if (!(l > 0)) return {1, w};
      const QnNsplit_Weight nw = limit.Apply(rod.fAlgorithm.Calculate(w, l));
      // Recorded after the split limit has been applied, so the audit judges the decision that is
      // really played.
      audit.Record(w, nw);
      return nw;
    }

    void Bank(const Particle& p, int copies) {
      for (int i = 0; i < copies; ++i) bank.push_back(p);
    }

    // Plays the crossing into `to`; true when the particle goes on there.
    bool Cross(Particle& p, int to) {
      // The entry is recorded with the weight the particle arrives with, before the game changes
      // it. Splitting or roulette at this face therefore does not alter what this crossing adds to
      // the cell's entering weight. The vacuum is never recorded, which is why its two cells end
      // up with the fallback.
      if (generator && to >= 0 && to < rod.fLayers) {
        p.entry = generator->Enter(p.entry, rod.Cell(to), 1.0, p.w);
      }
      const QnNsplit_Weight nw = Game(to, p.w);
      if (nw.fN <= 0) return false;
      // Behind the rod Game() changes nothing, so the tally grows by the weight the particle left
      // with, and the same amount is scored for its last entry.
      if (to >= rod.fLayers) {
        transmitted += nw.fN * nw.fW;
        if (generator) generator->Score(p.entry, nw.fN * nw.fW);
        return false;
      }
      // Leaving through the front ends the track without a score.
      if (to < 0) return false;
      p.region = to;
      p.w = nw.fW;
      // The particle itself is one of the fN, so only the others are banked. This comes after
      // region and weight are set, because the copies must start in the new layer with the new
      // weight.
      Bank(p, nw.fN - 1);
      return true;
    }

    // Follows one particle until it leaves the rod, is absorbed or loses the roulette; copies made
    // on the way wait in the bank. Taken by value, as position, direction and weight change along
    // the track.
    void Track(Particle p) {
      while (true) {
        // Distance to the next collision in mean free paths. A flight that reaches the face is
        // dropped and a new one drawn in the next layer, which is exact because the exponential
        // law has no memory.
        const double flight = -std::log(Flat());
        const double face = p.direction > 0 ? p.region + 1 : p.region;
        if (std::abs(face - p.x) <= flight) {
          // Set to the face itself before Cross(), so that banked copies start there and no
          // rounding builds up over many layers.
          p.x = face;
          if (!Cross(p, p.region + p.direction)) return;
          continue;
        }
        p.x += p.direction * flight;
        // Decides how absorption is played. With a window the particle always survives and its
        // weight is multiplied by c; without one it survives with probability c at full weight.
        // The expected weight is the same both ways.
        const bool windowed = lower[static_cast<std::size_t>(p.region)] > 0;
        if (windowed) {
          p.w *= kScatter;
        } else if (Flat() >= kScatter) {
          return;
        }
        // Drawn before the game, so copies from a split leave the collision in the same direction;
        // each then draws its own flight.
        p.direction = Flat() < 0.5 ? 1 : -1;
        if (!windowed) continue;
        const QnNsplit_Weight nw = Game(p.region, p.w);
        if (nw.fN <= 0) return;
        p.w = nw.fW;
        Bank(p, nw.fN - 1);
      }
    }

    // Plays one history and returns its transmitted weight. The generator's EndHistory() comes
    // only after the bank is empty, so the entries and scores of the copies count towards the
    // history they came from.
    double Run() {
      transmitted = 0;
      bank.clear();
      limit.BeginHistory();
      if (generator) generator->BeginHistory();
      // Starts in the vacuum in front, so that Cross() gives the source its first entry and plays
      // the window of layer 0 like any other crossing.
      Particle source{0.0, -1, 1, 1.0, QnImportanceGenerator::kNoEntry};
      if (Cross(source, 0)) Track(source);
      while (!bank.empty()) {
        // Copied and popped before tracking, because Track() may push to the bank, which could
        // invalidate a reference to its last element.
        const Particle p = bank.back();
        bank.pop_back();
        Track(p);
      }
      if (generator) generator->EndHistory();
      return transmitted;
    }
  };

  int fLayers;
  // The logical volumes are declared before the physical ones built from them, since members are
  // initialized in order of declaration.
  QnLogicalVolume fWorldLV{"World"};
  QnLogicalVolume fRodLV{"Rod"};
  QnVPhysicalVolume fWorld{"World", fWorldLV};
  QnVPhysicalVolume fRod{"Rod", fRodLV, &fWorldLV};
  QnWeightWindowAlgorithm fAlgorithm{5.0, kSurvivalFactor, 5};
};

}  // namespace

namespace {

// Runs the schedule to its end on the rod, each iteration with a generator
// of its own; returns the learnt windows.
std::unique_ptr<QnWeightWindowStore> Learn(const Rod& rod,
                                           QnLearningSchedule& schedule) {
  // The schedule chooses the length of each run and turns to 0 when it is done, which ends the
  // loop.
  while (schedule.GetNextHistories() > 0) {
    // World and energy bands have to match those of the schedule, or AddIteration() refuses the
    // generator.
    QnImportanceGenerator generator(rod.World(), {10.0});
    std::unique_ptr<QnWeightWindowStore> windows;
    // No windows exist before the first iteration, so the pointer stays null and the rod is played
    // analog. Later rounds need a new store each time, because FillWindows() refuses one that is
    // not empty.
    if (schedule.HasWindows()) {
      windows = std::make_unique<QnWeightWindowStore>(rod.World());
      schedule.FillWindows(*windows);
    }
    rod.Run(schedule.GetNextHistories(), windows.get(), &generator);
    schedule.AddIteration(generator);
  }
  // Filled after the last AddIteration(), so what the final iteration added counts too.
  auto learnt = std::make_unique<QnWeightWindowStore>(rod.World());
  schedule.FillWindows(*learnt);
  return learnt;
}

Settings Modest() {
  Settings settings;
  settings.iterationHistories = 2000;
  settings.finalHistories = 10000;
  return settings;
}

// The schedule stopped on its rule: every iteration that played windows
// before the final one had a noisy cell or moved a window by the tolerance
// or more, but the last of them neither.
void ExpectStoppedOnItsRule(const QnLearningSchedule& schedule) {
  const auto& iterations = schedule.GetIterations();
  // The shortest run by the rule is one analog iteration, one with settled windows and the final
  // one. A failure here leaves only this helper, not the calling test.
  ASSERT_GE(iterations.size(), 3u);
  EXPECT_FALSE(iterations.front().played);
  const double tolerance = schedule.GetSettings().tolerance;
  for (std::size_t i = 0; i + 1 < iterations.size(); ++i) {
    const auto& it = iterations[i];
    EXPECT_FALSE(it.final) << "iteration " << i + 1;
    EXPECT_EQ(it.basis, Basis::kPopulation) << "iteration " << i + 1;
    // Iterations are merged, so a cell once entered stays counted and the number cannot fall.
    if (i > 0) {
      EXPECT_GE(it.cellsEntered, iterations[i - 1].cellsEntered);
    }
    const bool settled = it.played && it.cellsNoisy == 0 && it.move < tolerance;
    // Must hold for the iteration just before the final one and for no earlier one: of 6
    // iterations, only for i = 4.
    EXPECT_EQ(settled, i + 2 == iterations.size()) << "iteration " << i + 1;
  }
  EXPECT_TRUE(iterations.back().final);
  EXPECT_EQ(schedule.GetStop(), Stop::kCovered);
  EXPECT_TRUE(schedule.IsDone());
  EXPECT_EQ(schedule.GetNextHistories(), 0);
}

// At 60 mean free paths an analog run reaches some 15 layers; the schedule
// goes on until every layer has a usable estimate, and the windows it
// learns carry a modest run through the shield, unbiased.
TEST(QnLearningSchedule, LearnsWindowsThroughSixtyMeanFreePathsUnbiased) {
  const Rod rod(60);
  CLHEP::MTwistEngine engine(20261221);
  EngineScope scope(engine);
  QnLearningSchedule schedule(rod.World(), rod.Cells(), rod.Cell(0),
                              1.0 / kSurvivalFactor, {10.0}, Modest());
  const auto learnt = Learn(rod, schedule);

  ExpectStoppedOnItsRule(schedule);
  EXPECT_GE(schedule.GetIterations().size(), 5u);
  EXPECT_EQ(schedule.GetBasis(), Basis::kScores);
  EXPECT_EQ(schedule.GetCellsListed(), 62);
  EXPECT_EQ(schedule.GetCellsUsable(), 60);
  EXPECT_EQ(schedule.GetCellsNoisy(), 0);
  // Neither usable nor noisy: 60 + 0 + 2 makes up the 62 cells listed.
  EXPECT_EQ(schedule.GetCellsFallback(), 2);  // the vacuum, never entered
  EXPECT_EQ(schedule.GetLowerWeight(rod.Cell(-1), 1.0), 0.0);
  EXPECT_EQ(schedule.GetLowerWeight(rod.Cell(60), 1.0), 0.0);
  for (int k = 0; k < 60; ++k) {
    EXPECT_GT(learnt->GetLowerWeight(rod.Cell(k), 1.0), 0.0) << "layer " << k;
  }

  // An independent run with the learnt windows and no generator, so the result checked here is not
  // one the windows were learnt from.
  const Rod::Result run = rod.Run(20000, learnt.get(), nullptr);
  const double exact = RodCurrents{60, kScatter}.Transmission();
  // The bound on the relative error comes first in importance: without it a run with a huge sigma
  // would pass the comparison with the exact value.
  EXPECT_LT(run.sigma / run.mean, 0.1);
  EXPECT_LT(std::abs(run.mean - exact), 4 * run.sigma)
      << run.mean << " against " << exact << " +- " << run.sigma;
  // Makes sure that the z-score below rests on a large number of window decisions.
  EXPECT_GT(run.audit.GetDecisions(), 100000);
  EXPECT_LT(std::abs(run.audit.GetZScore()), 4.0) << run.audit;
}

// At 20 mean free paths: W/N of layer k, all iterations merged, is the
// weight entering it per history, psi+(k) + psi-(k + 1), whatever windows
// each iteration played.
TEST(QnLearningSchedule, StopsOnItsRuleWithTheRodsExactCurrents) {
  const Rod rod(20);
  CLHEP::MTwistEngine engine(5);
  EngineScope scope(engine);
  QnLearningSchedule schedule(rod.World(), rod.Cells(), rod.Cell(0),
                              1.0 / kSurvivalFactor, {10.0}, Modest());
  // The returned windows are not needed; the estimates stay in the schedule.
  Learn(rod, schedule);
  ExpectStoppedOnItsRule(schedule);
  const RodCurrents exact{20, kScatter};
  for (int k = 0; k < 20; ++k) {
    const auto e = schedule.GetEstimate(rod.Cell(k), 1.0);
    // Layer k is entered forward through its face x = k and backward through x = k + 1. For k = 0
    // the forward part is the source, 1; for k = 19 the backward part is 0.
    const double entering = exact.Forward(k) + exact.Backward(k + 1);
    // The error is relative, so it is multiplied by the estimate to allow four standard errors in
    // absolute terms.
    EXPECT_LT(std::abs(e.weightPerHistory - entering),
              4 * e.weightRelativeError * e.weightPerHistory)
        << "layer " << k << ": " << e.weightPerHistory << " against "
        << entering;
  }
}

// Budgets that end the learning before the windows cover the rod: the
// final iteration runs with what is left, and the cells without a window
// are counted.
struct Budget {
  const char* name;
  int maxIterations;
  long maxHistories;
  Stop stop;
  std::vector<long> histories;  // of each iteration
};

// By name: gtest would print the bytes, padding included.
void PrintTo(const Budget& budget, std::ostream* out) { *out << budget.name; }

class QnLearningScheduleBudget : public testing::TestWithParam<Budget> {};

TEST_P(QnLearningScheduleBudget, StopsWithWhatWasLearnt) {
  const Budget& budget = GetParam();
  const Rod rod(60);
  CLHEP::MTwistEngine engine(11);
  EngineScope scope(engine);
  Settings settings;
  settings.iterationHistories = 2000;
  settings.finalHistories = 5000;
  settings.maxIterations = budget.maxIterations;
  settings.maxHistories = budget.maxHistories;
  QnLearningSchedule schedule(rod.World(), rod.Cells(), rod.Cell(0),
                              1.0 / kSurvivalFactor, {10.0}, settings);
  const auto learnt = Learn(rod, schedule);
  EXPECT_EQ(schedule.GetStop(), budget.stop);
  std::vector<long> histories;
  for (const auto& it : schedule.GetIterations()) {
    histories.push_back(it.histories);
  }
  EXPECT_EQ(histories, budget.histories);
  EXPECT_TRUE(schedule.GetIterations().back().final);
  long total = 0;
  for (long h : budget.histories) total += h;
  EXPECT_EQ(schedule.GetHistories(), total);
  EXPECT_LT(schedule.GetCellsUsable(), 60);
  // The three counts split the listed cells without overlap: 60 layers and 2 vacuum cells.
  EXPECT_EQ(schedule.GetCellsUsable() + schedule.GetCellsNoisy() +
                schedule.GetCellsFallback(),
            62);
  int without = 0;
  for (int k = 0; k < 60; ++k) {
    without += learnt->GetLowerWeight(rod.Cell(k), 1.0) > 0 ? 0 : 1;
  }
  EXPECT_GT(without, 0);
  // A noisy cell still gets a window, so the layers without one are just those on the fallback;
  // the 2 are the vacuum cells.
  EXPECT_EQ(without + 2, schedule.GetCellsFallback());
}

// The final iteration counts towards both limits. With 9000 histories, 7000 remain after the first
// 2000, just enough for another 2000 and the final 5000. With 8500, the 6500 left do not cover
// both, so the final run follows at once and 1500 stay unused. With 1500 the final run is cut to
// what there is.
INSTANTIATE_TEST_SUITE_P(
    Budgets, QnLearningScheduleBudget,
    testing::Values(
        Budget{"OneIteration", 1, 2000000, Stop::kIterations, {5000}},
        Budget{"ThreeIterations",
               3,
               2000000,
               Stop::kIterations,
               {2000, 2000, 5000}},
        Budget{"HistoriesForTwoAndAFinal",
               100,
               9000,
               Stop::kHistories,
               {2000, 2000, 5000}},
        Budget{"HistoriesShortOfTheFinal", 100, 1500, Stop::kHistories, {1500}},
        Budget{"HistoriesShortOfAnotherAndAFinal",
               100,
               8500,
               Stop::kHistories,
               {2000, 5000}}),
    [](const testing::TestParamInfo<Budget>& p) { return p.param.name; });

// Cells 0 and 1 of a row are entered by every history; 2 and 3 by one of
// ten, with a weight far below and far above: noisy. Cell 4 is listed and
// never entered.
class HandFed : public testing::Test {
 protected:
  QnGeometryCell Cell(int k) const { return {fRow, k}; }
  std::vector<QnGeometryCell> Cells() const {
    return {Cell(0), Cell(1), Cell(2), Cell(3), Cell(4)};
  }
  // Per history this gives entering weights of 1 and 0.5 for cells 0 and 1, and averages of 1e-7
  // and 10 for cells 2 and 3, since those are entered once in ten histories.
  void Feed(QnImportanceGenerator& g) const {
    for (int h = 0; h < 10; ++h) {
      g.BeginHistory();
      const auto a = g.Enter(QnImportanceGenerator::kNoEntry, Cell(0), 1, 1.0);
      g.Enter(a, Cell(1), 1, 0.5);
      if (h == 0) {
        g.Enter(a, Cell(2), 1, 1e-6);
        g.Enter(a, Cell(3), 1, 100.0);
      }
      g.EndHistory();
    }
  }
  QnLogicalVolume fWorldLV{"World"};
  QnLogicalVolume fRowLV{"Row"};
  QnVPhysicalVolume fWorld{"World", fWorldLV};
  QnVPhysicalVolume fRow{"Row", fRowLV, &fWorldLV};
};

TEST_F(HandFed, NoisyWindowsStayWithinTheirFactorOfTheUsableOnes) {
  Settings settings;
  settings.noisyFactor = 4;
  QnLearningSchedule schedule(fWorld, Cells(), Cell(0), 1.0 / 3, {}, settings);
  EXPECT_FALSE(schedule.HasWindows());
  QnImportanceGenerator g(fWorld);
  Feed(g);
  schedule.AddIteration(g);
  EXPECT_TRUE(schedule.HasWindows());
  QnWeightWindowStore store(fWorld);
  schedule.FillWindows(store);
  // The reference cell has weight 1 and window 1/3, so cell 1 with half the weight gets 1/6. Cell
  // 2 would get 1/3 * 1e-7 but is raised to a quarter of the lowest usable window, 1/24. Cell 3
  // would get 10/3 but is cut to four times the highest, 4/3. Cell 4 has no estimate and gets the
  // default fallback, 0.
  const std::vector<double> expected = {1.0 / 3, 1.0 / 6, 1.0 / 6 / 4, 4.0 / 3,
                                        0.0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(store.GetLowerWeight(Cell(k), 1.0), expected[k])
        << "cell " << k;
    EXPECT_DOUBLE_EQ(schedule.GetLowerWeight(Cell(k), 1.0), expected[k])
        << "cell " << k;
  }
  EXPECT_EQ(schedule.GetCellsUsable(), 2);
  EXPECT_EQ(schedule.GetCellsNoisy(), 2);
  EXPECT_EQ(schedule.GetCellsFallback(), 1);
  EXPECT_EQ(schedule.GetIterations().back().cellsEntered, 4);

  // The same histories again move no window, but the noisy cells keep the
  // schedule going.
  QnImportanceGenerator again(fWorld);
  Feed(again);
  schedule.AddIteration(again);
  // The move is a ratio, so 1 means that nothing moved; this is also why a tolerance has to be
  // above 1.
  EXPECT_DOUBLE_EQ(schedule.GetIterations().back().move, 1.0);
  EXPECT_EQ(schedule.GetNextHistories(), Settings().iterationHistories);
  EXPECT_FALSE(schedule.IsNextFinal());
  EXPECT_EQ(schedule.GetStop(), Stop::kRunning);
}

TEST_F(HandFed, CellsWithoutAnEstimateGetTheFallback) {
  Settings settings;
  settings.fallbackLowerWeight = 0.01;
  QnLearningSchedule schedule(fWorld, Cells(), Cell(0), 1.0 / 3, {}, settings);
  // Before any iteration no cell has an estimate, not even the reference cell, so the five cells
  // share the fallback.
  EXPECT_EQ(schedule.GetLowerWeight(Cell(0), 1.0), 0.01);
  EXPECT_EQ(schedule.GetCellsFallback(), 5);
  QnImportanceGenerator g(fWorld);
  Feed(g);
  schedule.AddIteration(g);
  EXPECT_EQ(schedule.GetLowerWeight(Cell(4), 1.0), 0.01);
  EXPECT_EQ(schedule.GetCellsFallback(), 1);
}

TEST_F(HandFed, PrintsItsIterationsAndHowFarTheWindowsReached) {
  Settings settings;
  settings.maxIterations = 2;
  QnLearningSchedule schedule(fWorld, Cells(), Cell(0), 1.0 / 3, {}, settings);
  // The schedule counts the 10 histories each generator really ran, not the number it asked for,
  // hence 20 in total below.
  for (int i = 0; i < 2; ++i) {
    QnImportanceGenerator g(fWorld);
    Feed(g);
    schedule.AddIteration(g);
  }
  std::ostringstream out;
  // The precision of 3 is set by the caller: the check after the text makes sure that printing
  // leaves it in place.
  out << std::setprecision(3) << schedule;
  EXPECT_EQ(out.str(),
            "QnLearningSchedule: 2 iterations, 20 histories; the iteration "
            "limit ran out first\n"
            "iteration   histories   windows   entered    usable     noisy"
            "     moved  basis\n"
            "        1          10    analog         4         2         2"
            "         -  W/N\n"
            "        2          10    played         4         2         2"
            "     1.000  W/N, final\n"
            "cells with a usable estimate: 2 of 5 listed; windows from a "
            "noisy estimate: 2; fallback, no estimate: 1\n");
  EXPECT_EQ(out.precision(), 3);
}

// Bad settings: reported, the default taken.
struct BadSetting {
  const char* name;
  // A plain function pointer is enough, as the lambdas below capture nothing.
  void (*set)(Settings&);
  const char* message;
};

// Must stay in the namespace of BadSetting, since gtest finds it by argument-dependent lookup.
void PrintTo(const BadSetting& setting, std::ostream* out) {
  *out << setting.name;
}

class QnLearningScheduleBadSetting : public testing::TestWithParam<BadSetting> {
};

TEST_P(QnLearningScheduleBadSetting, IsReportedAndTheDefaultTaken) {
  const Rod rod(2);
  Settings settings;
  GetParam().set(settings);
  // Set up before the schedule, because the constructor is what reports.
  RecordingReporter reporter;
  const QnLearningSchedule schedule(rod.World(), rod.Cells(), rod.Cell(0),
                                    1.0 / 3, {}, settings);
  ASSERT_EQ(reporter.Reports().size(), 1u);
  EXPECT_EQ(reporter.Reports()[0], Error(GetParam().message));
  // Only one field was spoilt, so the fields must equal the defaults throughout. A NaN that
  // slipped through would fail too, as it equals nothing.
  const Settings taken = schedule.GetSettings();
  const Settings defaults;
  EXPECT_EQ(taken.iterationHistories, defaults.iterationHistories);
  EXPECT_EQ(taken.finalHistories, defaults.finalHistories);
  EXPECT_EQ(taken.maxIterations, defaults.maxIterations);
  EXPECT_EQ(taken.maxHistories, defaults.maxHistories);
  EXPECT_EQ(taken.maxRelativeError, defaults.maxRelativeError);
  EXPECT_EQ(taken.tolerance, defaults.tolerance);
  EXPECT_EQ(taken.noisyFactor, defaults.noisyFactor);
  EXPECT_EQ(taken.fallbackLowerWeight, defaults.fallbackLowerWeight);
}

// Several values sit right on the limit, such as 0 where 1 is the least allowed and a tolerance of
// 1 where it must be above 1.
INSTANTIATE_TEST_SUITE_P(
    Settings, QnLearningScheduleBadSetting,
    testing::Values(
        BadSetting{"IterationHistories",
                   [](Settings& s) { s.iterationHistories = 0; },
                   "QnLearningSchedule() - iterationHistories below 1; "
                   "default taken."},
        BadSetting{"FinalHistories", [](Settings& s) { s.finalHistories = -5; },
                   "QnLearningSchedule() - finalHistories below 1; default "
                   "taken."},
        BadSetting{"MaxIterations", [](Settings& s) { s.maxIterations = 0; },
                   "QnLearningSchedule() - maxIterations below 1; default "
                   "taken."},
        BadSetting{"MaxHistories", [](Settings& s) { s.maxHistories = 0; },
                   "QnLearningSchedule() - maxHistories below 1; default "
                   "taken."},
        BadSetting{"MaxRelativeError",
                   [](Settings& s) { s.maxRelativeError = kNaN; },
                   "QnLearningSchedule() - maxRelativeError must be "
                   "positive; default taken."},
        BadSetting{"Tolerance", [](Settings& s) { s.tolerance = 1; },
                   "QnLearningSchedule() - tolerance must be above 1; "
                   "default taken."},
        BadSetting{"NoisyFactor", [](Settings& s) { s.noisyFactor = 0.5; },
                   "QnLearningSchedule() - noisyFactor must be above 1; "
                   "default taken."},
        BadSetting{"Fallback",
                   [](Settings& s) { s.fallbackLowerWeight = kInf; },
                   "QnLearningSchedule() - fallbackLowerWeight must be a "
                   "finite number of 0 or more; default taken."}),
    [](const testing::TestParamInfo<BadSetting>& p) { return p.param.name; });

TEST(QnLearningSchedule, ReferenceLowerWeightOutOfRangeIsTakenAsOne) {
  const Rod rod(2);
  for (double bad : {0.0, -1.0, kInf, kNaN}) {
    RecordingReporter reporter;
    QnLearningSchedule schedule(rod.World(), rod.Cells(), rod.Cell(0), bad);
    ASSERT_EQ(reporter.Reports().size(), 1u) << bad;
    EXPECT_EQ(reporter.Reports()[0],
              Error("QnLearningSchedule() - Reference lower weight must be a "
                    "positive finite number; taken as 1."));
    // Both histories enter the reference cell with weight 1, so its window equals the reference
    // lower weight, which shows that 1 was really taken.
    QnImportanceGenerator g(rod.World());
    for (int h = 0; h < 2; ++h) {
      g.BeginHistory();
      g.Enter(QnImportanceGenerator::kNoEntry, rod.Cell(0), 1.0, 1.0);
      g.EndHistory();
    }
    schedule.AddIteration(g);
    EXPECT_EQ(schedule.GetLowerWeight(rod.Cell(0), 1.0), 1.0) << bad;
  }
}

// Generators the schedule refuses: reported, nothing added.
TEST(QnLearningSchedule, RefusesGeneratorsItCannotAdd) {
  const Rod rod(2);
  // Same shape as the first rod but with a world object of its own, which is enough for its
  // generator to be refused.
  const Rod other(2);
  Settings settings;
  // Makes the first accepted generator the final one, so the next call meets a finished schedule.
  settings.maxIterations = 1;
  QnLearningSchedule schedule(rod.World(), rod.Cells(), rod.Cell(0), 1.0,
                              {10.0}, settings);
  RecordingReporter reporter;
  QnImportanceGenerator otherWorld(other.World(), {10.0});
  QnImportanceGenerator otherBands(rod.World(), {20.0});
  QnImportanceGenerator empty(rod.World(), {10.0});
  QnImportanceGenerator open(rod.World(), {10.0});
  open.BeginHistory();
  // This generator and the next have run no history either, yet the expected reports name world
  // and bands: those are checked first.
  schedule.AddIteration(otherWorld);
  schedule.AddIteration(otherBands);
  schedule.AddIteration(empty);
  schedule.AddIteration(open);
  schedule.AddIteration(schedule.GetGenerator());
  // Closing the history turns the refused generator into an acceptable one with a single history.
  open.EndHistory();
  schedule.AddIteration(open);  // the one final iteration
  schedule.AddIteration(open);
  QnWeightWindowStore filled(rod.World());
  schedule.FillWindows(filled);
  // The first call left entries in the store although the one history entered no cell, so the
  // second is refused.
  schedule.FillWindows(filled);
  EXPECT_EQ(
      reporter.Reports(),
      (std::vector<Report>{
          Error("AddIteration() - Generator of another world; nothing added."),
          Error("AddIteration() - Generator of other energy bands; nothing "
                "added."),
          Error("AddIteration() - Generator ran no history; nothing added."),
          Error("AddIteration() - Generator is in a history; nothing added."),
          Error("AddIteration() - The schedule's own generator; nothing "
                "added."),
          Error("AddIteration() - The schedule is done; nothing added."),
          Error("FillWindows() - Store is not empty; nothing filled.")}));
  // The refused generators left no trace: one iteration with one history.
  EXPECT_EQ(schedule.GetIterations().size(), 1u);
  EXPECT_EQ(schedule.GetHistories(), 1);
}

}  // namespace
