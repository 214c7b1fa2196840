/*
 * Learns weight windows for the slab in repeated transport runs and puts into words how far they
 * reach. A QnLearningSchedule drives the loop: it names the histories to play next, a run records
 * its sums in a generator, and the schedule takes those sums before it is asked again. Once it has
 * windows, the next run plays on them. After the loop the same schedule fills the stores handed
 * back and supplies the counts that the two text functions report.
 */
#include "Learning.hh"

#include <algorithm>
#include <ctime>
#include <set>
#include <sstream>
#include <utility>

#include "Biasing.hh"
#include "BiasingFiles.hh"
#include "QnGeneratorSums.hh"
#include "QnImportanceGenerator.hh"
#include "QnLearningSchedule.hh"
#include "Tally.hh"
#include "Transport.hh"

namespace slabshield {

namespace {

// The layers whose S/W, pooled over the runs so far, is usable.
int LayersScored(const QnLearningSchedule& schedule,
                 const SlabGeometry& geometry) {
  int scored = 0;
  for (int layer = 0; layer < geometry.Layers(); ++layer) {
    const QnImportanceGenerator::Estimate e =
        schedule.GetEstimate(geometry.Cell(layer), BeamEnergy());
    // An error of exactly kMaxLearntRelativeError still counts; a NaN fails the comparison and
    // does not.
    if (e.importance > 0.0 &&
        e.importanceRelativeError <= kMaxLearntRelativeError) {
      ++scored;
    }
  }
  return scored;
}

}  // namespace

LearntWindows LearnWindows(const Problem& problem,
                           const BiasingParameters& parameters,
                           const SlabGeometry& geometry, const Streams& streams,
                           const Spread& spread, const Progress& progress,
                           const std::vector<std::string>& mergeSums) {
  // A thread count below 1 is taken as 1, so at least one store comes back at the end.
  const std::size_t threads =
      static_cast<std::size_t>(std::max(spread.threads, 1));
  std::vector<QnGeometryCell> cells;
  // Regions -1 and problem.layers are the vacuum on either side, so 15 layers list 17 cells.
  for (int region = -1; region <= problem.layers; ++region) {
    cells.push_back(geometry.Cell(region));
  }
  QnLearningSchedule::Settings settings;
  settings.maxIterations = parameters.learnIterations;
  settings.maxHistories = static_cast<long>(parameters.learnHistories);
  settings.maxRelativeError = kMaxLearntRelativeError;
  // The source cell's lower bound is 1 / survivalFactor, which puts weight 1 at the survival
  // weight: a factor of 3 gives a bound of 1/3, and 3 * 1/3 = 1.
  QnLearningSchedule schedule(geometry.World(), cells, geometry.Cell(0),
                              1.0 / parameters.survivalFactor,
                              {UpperEnergyBound()}, settings);
  // Holds the schedule by reference, so each call gives a new store with the windows as they stand
  // at that moment.
  const WindowsMaker fill = [&] {
    auto windows = std::make_unique<QnWeightWindowStore>(geometry.World());
    schedule.FillWindows(*windows);
    return windows;
  };
  LearntWindows learnt;
  std::int64_t done = 0;
  while (schedule.GetNextHistories() > 0) {
    const std::clock_t start = std::clock();
    const std::int64_t histories = schedule.GetNextHistories();
    const std::vector<std::unique_ptr<Biasing>> biasings =
        schedule.HasWindows()
            ? MakeWeightWindowBiasings(geometry, parameters, fill,
                                       static_cast<int>(threads),
                                       spread.sharedTables)
            : MakeBiasings(Method::kAnalog, geometry, parameters, {},
                           static_cast<int>(threads), false);
    // Fresh sums for each run: the schedule is handed one run at a time and must not get earlier
    // histories twice.
    Sums sums(problem.layers);
    sums.generator = std::make_unique<QnImportanceGenerator>(
        geometry.World(), std::set<double>{UpperEnergyBound()});
    // Streams go on where the last run ended: after a run of 1000 histories the next starts at
    // first + 1000. `done` therefore grows only after this call.
    PlayHistories(
        problem, parameters, geometry, biasings, histories,
        {streams.seed, streams.first + static_cast<std::uint64_t>(done)},
        spread, true, sums, done, progress);
    QnImportanceGenerator& generator = *sums.generator;
    const Tally& tally = sums.tally;
    done += histories;
    // Asked before AddIteration, which moves the schedule on. The files are merged first, so that
    // both the saved text and the schedule's windows include them.
    if (schedule.IsNextFinal()) {
      for (const std::string& file : mergeSums) MergeSums(file, generator);
      std::ostringstream text;
      QnWriteGeneratorSums(text, generator);
      learnt.sums = text.str();
    }
    schedule.AddIteration(generator);

    LearningRun record;
    record.histories = histories;
    record.tracked = tally.Tracked();
    // Valid only after AddIteration, which appends the iteration read here.
    record.byScores = schedule.GetIterations().back().basis ==
                      QnImportanceGenerator::Basis::kScores;
    record.layersScored = LayersScored(schedule, geometry);
    // The clock started before the biasings were made, so filling their windows counts too. CPU
    // time adds up over the process's threads.
    record.cpuSeconds =
        static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    learnt.runs.push_back(record);
  }
  const std::size_t stores = spread.sharedTables ? 1 : threads;
  for (std::size_t t = 0; t < stores; ++t) learnt.stores.push_back(fill());
  for (int layer = 0; layer < problem.layers; ++layer) {
    // Written as a negation so that a NaN bound also counts as no window.
    if (!(schedule.GetLowerWeight(geometry.Cell(layer), BeamEnergy()) > 0)) {
      ++learnt.reach.layersWithoutWindow;
    }
  }
  learnt.reach.cellsListed = schedule.GetCellsListed();
  learnt.reach.cellsUsable = schedule.GetCellsUsable();
  learnt.reach.cellsNoisy = schedule.GetCellsNoisy();
  learnt.reach.cellsFallback = schedule.GetCellsFallback();
  learnt.reach.stop = schedule.GetStop();
  return learnt;
}

std::string StopReason(QnLearningSchedule::Stop stop) {
  switch (stop) {
    case QnLearningSchedule::Stop::kCovered:
      return "the windows cover the shield";
    case QnLearningSchedule::Stop::kIterations:
      return "the limit of runs (--learn-iterations) ran out first";
    case QnLearningSchedule::Stop::kHistories:
      return "the limit of histories (--learn-histories) ran out first";
    case QnLearningSchedule::Stop::kRunning:
      break;
  }
  // Reached for kRunning, whose case leaves the switch without a text.
  return "still learning";
}

std::string ReachLine(const LearningReach& reach, int layers) {
  // With 15 layers, 2 of them without a window, this begins "windows in 13 of 15 layers".
  return "windows in " + std::to_string(layers - reach.layersWithoutWindow) +
         " of " + std::to_string(layers) + " layers; of the " +
         std::to_string(reach.cellsListed) + " cells listed, " +
         std::to_string(reach.cellsUsable) + " with a usable estimate, " +
         std::to_string(reach.cellsNoisy) + " with a noisy one, " +
         std::to_string(reach.cellsFallback) +
         " with none (the fallback: no window); " + StopReason(reach.stop);
}

std::optional<std::string> ReachWarning(const LearningReach& reach,
                                        int layers) {
  // Only layers decide: noisy or fallback cells alone, the vacuum's among them, raise no warning.
  if (reach.layersWithoutWindow == 0) return std::nullopt;
  return "the learnt windows leave " +
         std::to_string(reach.layersWithoutWindow) + " of " +
         std::to_string(layers) +
         " layers of the shield without a window: " + StopReason(reach.stop) +
         ". The run goes on with what was learnt.";
}

}  // namespace slabshield
