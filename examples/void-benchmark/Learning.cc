#include "Learning.hh"

#include <ctime>
#include <utility>

#include "QnImportanceGenerator.hh"
#include "Tally.hh"

namespace voidbench {

const char* AimName(Aim aim) {
  return aim == Aim::kScores ? "scores" : "population";
}

double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

namespace {

constexpr std::int64_t kBatch = 1000;

std::unique_ptr<Biasing> Game(Method method, const VoxelMesh& mesh,
                              const BiasingParameters& biasing,
                              Learnt& learnt) {
  if (method == Method::kWeightWindow && learnt.windows) {
    return MakeWeightWindows(mesh, biasing, std::move(learnt.windows));
  }
  if (method == Method::kImportance && learnt.importances) {
    return MakeImportances(mesh, std::move(learnt.importances));
  }
  return MakeAnalog();
}

int VoxelsEstimated(const QnImportanceGenerator& generator,
                    const VoxelMesh& mesh, bool byScores, double maxError) {
  int estimated = 0;
  for (int v = 0; v < mesh.Voxels(); ++v) {
    const QnImportanceGenerator::Estimate e =
        generator.GetEstimate(mesh.Cell(v), ParticleEnergy());
    const double error =
        byScores ? e.importanceRelativeError : e.weightRelativeError;
    if (error <= maxError) ++estimated;
  }
  return estimated;
}

}  // namespace

Learnt Learn(Method method, const Problem& problem, const VoxelMesh& mesh,
             const Detectors& detectors, const BiasingParameters& biasing,
             const LearningParameters& learning, const Progress& progress) {
  const std::vector<QnGeometryCell> cells = mesh.Cells();
  const QnGeometryCell reference = mesh.Cell(0);
  Learnt learnt;
  std::vector<double> response;
  std::int64_t done = 0;
  const int iterations = learning.iterations < 1 ? 1 : learning.iterations;
  for (int run = 0; run < iterations; ++run) {
    const double start = CpuSeconds();
    LearningRun record;
    record.byScores = learning.aim == Aim::kScores && !response.empty();
    QnImportanceGenerator generator(mesh.World(), {UpperEnergyBound()});
    const std::unique_ptr<Biasing> game = Game(method, mesh, biasing, learnt);
    Learner learner{&generator, record.byScores ? response : std::vector<double>{}};
    Transport transport(problem, mesh, detectors, *game, biasing, learner);
    Tally tally(detectors.Count());
    const Progress batchProgress = [&](std::int64_t n) {
      if (progress) progress(done + n);
    };
    if (learning.seconds > 0.0) {
      std::int64_t first = 0;
      while (first == 0 || CpuSeconds() - start < learning.seconds) {
        transport.RunHistories(first, first + kBatch, tally);
        first += kBatch;
        batchProgress(first);
      }
    } else {
      transport.RunHistories(0, learning.histories, tally, batchProgress);
    }
    record.histories = tally.Histories();
    done += record.histories;

    // The next run's response: the inverse of each detector's flux, when
    // this run estimated all of them.
    response.clear();
    record.detectorsEstimated = 0;
    for (const Accumulator& flux : tally.Flux()) {
      const Estimate e = flux.Result(tally.Histories());
      if (e.mean > 0.0 && e.RelativeError() <= learning.maxResponseError) {
        ++record.detectorsEstimated;
      }
      response.push_back(e.mean > 0.0 ? 1.0 / e.mean : 0.0);
    }
    if (record.detectorsEstimated < detectors.Count()) response.clear();

    const QnImportanceGenerator::Basis basis =
        record.byScores ? QnImportanceGenerator::Basis::kScores
                        : QnImportanceGenerator::Basis::kPopulation;
    if (method == Method::kImportance) {
      learnt.importances = std::make_unique<QnIStore>(mesh.World());
      generator.FillImportances(*learnt.importances, cells, reference, basis);
    } else {
      learnt.windows = std::make_unique<QnWeightWindowStore>(mesh.World());
      generator.FillWeightWindows(*learnt.windows, cells, reference,
                                  1.0 / biasing.survivalFactor, basis,
                                  learning.maxRelativeError);
    }
    record.voxelsEstimated = VoxelsEstimated(generator, mesh, record.byScores,
                                             learning.maxRelativeError);
    record.cpuSeconds = CpuSeconds() - start;
    learnt.runs.push_back(record);
  }
  return learnt;
}

}  // namespace voidbench
