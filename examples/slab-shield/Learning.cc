#include "Learning.hh"

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "Biasing.hh"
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
                           const SlabGeometry& geometry, const Streams& streams,
                           const Spread& spread, const Progress& progress) {
  std::vector<QnGeometryCell> cells;
  for (int region = -1; region <= problem.layers; ++region) {
    cells.push_back(geometry.Cell(region));
  }
  const std::size_t threads =
      static_cast<std::size_t>(std::max(spread.threads, 1));
  LearntWindows learnt;
  std::int64_t done = 0;
  for (int run = 0; run < parameters.learnIterations; ++run) {
    const std::clock_t start = std::clock();
    std::vector<std::unique_ptr<Biasing>> biasings;
    for (std::size_t t = 0; t < threads; ++t) {
      biasings.push_back(
          learnt.stores.empty()
              ? MakeBiasing(Method::kAnalog, geometry, parameters)
              : MakeWeightWindowBiasing(geometry, parameters,
                                        std::move(learnt.stores[t])));
    }
    Sums sums(problem.layers);
    sums.generator = std::make_unique<QnImportanceGenerator>(
        geometry.World(), std::set<double>{UpperEnergyBound()});
    PlayHistories(
        problem, parameters, geometry, biasings, parameters.learnHistories,
        {streams.seed, streams.first + static_cast<std::uint64_t>(done)},
        spread, true, sums, done, progress);
    done += parameters.learnHistories;
    const QnImportanceGenerator& generator = *sums.generator;

    LearningRun record;
    record.histories = parameters.learnHistories;
    record.layersScored = LayersScored(generator, geometry);
    record.byScores = record.layersScored == problem.layers;
    learnt.stores.clear();
    for (std::size_t t = 0; t < threads; ++t) {
      auto windows = std::make_unique<QnWeightWindowStore>(geometry.World());
      generator.FillWeightWindows(
          *windows, cells, geometry.Cell(0), 1.0 / parameters.survivalFactor,
          record.byScores ? QnImportanceGenerator::Basis::kScores
                          : QnImportanceGenerator::Basis::kPopulation,
          kMaxLearntRelativeError);
      learnt.stores.push_back(std::move(windows));
    }
    record.cpuSeconds =
        static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    learnt.runs.push_back(record);
  }
  return learnt;
}

}  // namespace slabshield
