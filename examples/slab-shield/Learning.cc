#include "Learning.hh"

#include <ctime>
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
                           const SlabGeometry& geometry,
                           const Progress& progress,
                           const std::vector<std::string>& mergeSums) {
  std::vector<QnGeometryCell> cells;
  for (int region = -1; region <= problem.layers; ++region) {
    cells.push_back(geometry.Cell(region));
  }
  QnLearningSchedule::Settings settings;
  settings.maxIterations = parameters.learnIterations;
  settings.maxHistories = static_cast<long>(parameters.learnHistories);
  settings.maxRelativeError = kMaxLearntRelativeError;
  QnLearningSchedule schedule(geometry.World(), cells, geometry.Cell(0),
                              1.0 / parameters.survivalFactor,
                              {UpperEnergyBound()}, settings);
  LearntWindows learnt;
  std::int64_t done = 0;
  while (schedule.GetNextHistories() > 0) {
    const std::clock_t start = std::clock();
    const std::int64_t histories = schedule.GetNextHistories();
    QnImportanceGenerator generator(geometry.World(), {UpperEnergyBound()});
    std::unique_ptr<Biasing> biasing;
    if (schedule.HasWindows()) {
      auto windows = std::make_unique<QnWeightWindowStore>(geometry.World());
      schedule.FillWindows(*windows);
      biasing =
          MakeWeightWindowBiasing(geometry, parameters, std::move(windows));
    } else {
      biasing = MakeBiasing(Method::kAnalog, geometry, parameters);
    }
    Transport transport(problem, *biasing, parameters, geometry, &generator);
    Tally tally(problem.layers);
    transport.RunHistories(tally, histories, done, progress);
    done += histories;
    if (schedule.IsNextFinal()) {
      for (const std::string& sums : mergeSums) MergeSums(sums, generator);
      std::ostringstream text;
      QnWriteGeneratorSums(text, generator);
      learnt.sums = text.str();
    }
    schedule.AddIteration(generator);

    LearningRun record;
    record.histories = histories;
    record.tracked = tally.Tracked();
    record.byScores = schedule.GetIterations().back().basis ==
                      QnImportanceGenerator::Basis::kScores;
    record.layersScored = LayersScored(schedule, geometry);
    record.cpuSeconds =
        static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    learnt.runs.push_back(record);
  }
  learnt.store = std::make_unique<QnWeightWindowStore>(geometry.World());
  schedule.FillWindows(*learnt.store);
  for (int layer = 0; layer < problem.layers; ++layer) {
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
  return "still learning";
}

std::string ReachLine(const LearningReach& reach, int layers) {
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
  if (reach.layersWithoutWindow == 0) return std::nullopt;
  return "the learnt windows leave " +
         std::to_string(reach.layersWithoutWindow) + " of " +
         std::to_string(layers) +
         " layers of the shield without a window: " + StopReason(reach.stop) +
         ". The run goes on with what was learnt.";
}

}  // namespace slabshield
