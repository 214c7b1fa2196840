#include "Learning.hh"

#include <ctime>
#include <sstream>
#include <utility>

#include "Biasing.hh"
#include "BiasingFiles.hh"
#include "QnGeneratorSums.hh"
#include "QnImportanceGenerator.hh"
#include "Tally.hh"
#include "Transport.hh"

namespace slabshield {

namespace {

int LayersScored(const QnImportanceGenerator& generator,
                 const SlabGeometry& geometry) {
  int scored = 0;
  for (int layer = 0; layer < geometry.Layers(); ++layer) {
    const QnImportanceGenerator::Estimate e =
        generator.GetEstimate(geometry.Cell(layer), BeamEnergy());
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
  LearntWindows learnt;
  std::unique_ptr<QnWeightWindowStore> windows;
  std::int64_t done = 0;
  for (int run = 0; run < parameters.learnIterations; ++run) {
    const std::clock_t start = std::clock();
    QnImportanceGenerator generator(geometry.World(), {UpperEnergyBound()});
    const auto biasing =
        windows
            ? MakeWeightWindowBiasing(geometry, parameters, std::move(windows))
            : MakeBiasing(Method::kAnalog, geometry, parameters);
    Transport transport(problem, *biasing, parameters, geometry, &generator);
    Tally tally(problem.layers);
    transport.RunHistories(tally, parameters.learnHistories, done, progress);
    done += parameters.learnHistories;
    const bool last = run + 1 == parameters.learnIterations;
    if (last) {
      for (const std::string& sums : mergeSums) MergeSums(sums, generator);
      std::ostringstream text;
      QnWriteGeneratorSums(text, generator);
      learnt.sums = text.str();
    }

    LearningRun record;
    record.histories = parameters.learnHistories;
    record.layersScored = LayersScored(generator, geometry);
    record.byScores = record.layersScored == problem.layers;
    windows = std::make_unique<QnWeightWindowStore>(geometry.World());
    generator.FillWeightWindows(
        *windows, cells, geometry.Cell(0), 1.0 / parameters.survivalFactor,
        record.byScores ? QnImportanceGenerator::Basis::kScores
                        : QnImportanceGenerator::Basis::kPopulation,
        kMaxLearntRelativeError);
    record.cpuSeconds =
        static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    learnt.runs.push_back(record);
  }
  learnt.store = std::move(windows);
  return learnt;
}

}  // namespace slabshield
