#include "Run.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "Batches.hh"
#include "QnBiasingFile.hh"
#include "QnHistoryEngine.hh"
#include "QnThreadEngines.hh"

#include "Detectors.hh"
#include "ThreadBiasings.hh"
#include "VoxelMesh.hh"

namespace voidbench {

namespace {

// The sums of one batch of histories, or of a run.
struct BatchSums {
  explicit BatchSums(int detectors) : tally(detectors) {}
  void Merge(const BatchSums& other) {
    tally.Merge(other.tally);
    decisions.Merge(other.decisions);
    cappedDecisions += other.cappedDecisions;
    refusedDecisions += other.refusedDecisions;
    historiesAtBudget += other.historiesAtBudget;
  }
  Tally tally;
  QnWeightAudit decisions;
  long cappedDecisions = 0;
  long refusedDecisions = 0;
  long historiesAtBudget = 0;
};

// A thread's engine on cache lines of its own: every draw writes it.
struct alignas(64) ThreadEngine {
  QnHistoryEngine engine;
};

// Installs an engine as CLHEP's for its lifetime.
class EngineScope {
 public:
  explicit EngineScope(CLHEP::HepRandomEngine& engine)
      : fPrevious(CLHEP::HepRandom::getTheEngine()) {
    CLHEP::HepRandom::setTheEngine(&engine);
  }
  ~EngineScope() { CLHEP::HepRandom::setTheEngine(fPrevious); }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  CLHEP::HepRandomEngine* fPrevious;
};

int MethodIndex(Method method) {
  switch (method) {
    case Method::kAnalog:
      return 0;
    case Method::kWeightWindow:
      return 1;
    case Method::kImportance:
      return 2;
  }
  return 0;
}

}  // namespace

long MethodSeed(std::uint32_t seed, Method method) {
  return static_cast<long>(seed * 3u +
                           static_cast<std::uint32_t>(MethodIndex(method)));
}

MethodResult RunMethod(const Settings& settings, Method method,
                       const Progress& progress) {
  CLHEP::MTwistEngine engine(MethodSeed(settings.seed, method));
  EngineScope scope(engine);
  const Problem problem(settings.problem, settings.c);
  const VoxelMesh mesh(problem, settings.voxelSide);
  const Detectors detectors(problem, mesh, settings.detectorSide);

  MethodResult result;
  result.method = method;
  Played played;
  if (method == Method::kWeightWindow && !settings.loadedWindows.empty()) {
    played.windows = ReadWindows(settings.loadedWindows, mesh);
  } else if (method != Method::kAnalog) {
    Learnt learnt = Learn(method, problem, mesh, detectors, settings.biasing,
                          settings.learning, progress);
    for (const LearningRun& run : learnt.runs) {
      result.learningCpuSeconds += run.cpuSeconds;
      result.learningHistories += run.histories;
    }
    result.learning = std::move(learnt.runs);
    played.windows = std::move(learnt.windows);
    played.importances = std::move(learnt.importances);
  }

  const double start = CpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  const int threads = std::max(settings.threads, 1);
  const std::vector<std::unique_ptr<Biasing>> biasings =
      MakeThreadBiasings(method, mesh, settings.biasing, std::move(played),
                         threads, settings.SharedTables());
  const std::int64_t before = result.learningHistories;
  // History h plays the stream (MethodSeed, h), its copies too, in batches
  // of a fixed size added in batch order: the same sums on any threads.
  const auto seed =
      static_cast<std::uint64_t>(MethodSeed(settings.seed, method));
  const std::int64_t size = qnexample::kBatchHistories;
  const bool timed = settings.seconds > 0.0;
  const QnThreadEngines installed;
  std::vector<ThreadEngine> engines(static_cast<std::size_t>(threads));
  const auto play = [&](std::int64_t batch, int thread) {
    const std::int64_t first = batch * size;
    const std::int64_t last =
        timed ? first + size : std::min(first + size, settings.histories);
    QnHistoryEngine& stream = engines[static_cast<std::size_t>(thread)].engine;
    BatchSums sums(detectors.Count());
    Transport transport(problem, mesh, detectors,
                        *biasings[static_cast<std::size_t>(thread)],
                        settings.biasing);
    QnThreadEngines::SetThreadEngine(&stream);
    for (std::int64_t h = first; h < last; ++h) {
      stream.SetHistory(seed, static_cast<std::uint64_t>(h));
      transport.RunHistory(sums.tally);
    }
    QnThreadEngines::SetThreadEngine(nullptr);
    sums.decisions = transport.Decisions();
    sums.cappedDecisions = transport.Limit().GetCappedDecisions();
    sums.refusedDecisions = transport.Limit().GetRefusedDecisions();
    sums.historiesAtBudget = transport.Limit().GetHistoriesAtBudget();
    return sums;
  };
  BatchSums total(detectors.Count());
  if (timed) {
    // Rounds of a batch per thread until the CPU time (all threads') is
    // spent: how many depends on the machine, so the answer does too.
    std::int64_t round = 0;
    while (round == 0 || CpuSeconds() - start < settings.seconds) {
      const std::int64_t firstBatch = round;
      qnexample::PlayBatches(
          threads, threads,
          [&](std::int64_t b, int thread) {
            return play(firstBatch + b, thread);
          },
          [&](std::int64_t, const BatchSums& sums) { total.Merge(sums); });
      round += threads;
      if (progress) progress(before + round * size);
    }
  } else {
    const std::int64_t batches =
        qnexample::BatchCount(settings.histories, size);
    qnexample::PlayBatches(
        batches, threads, play, [&](std::int64_t batch, const BatchSums& sums) {
          total.Merge(sums);
          if (progress) {
            progress(before + std::min((batch + 1) * size, settings.histories));
          }
        });
    if (progress) progress(before + settings.histories);
  }
  result.cpuSeconds = CpuSeconds() - start;
  result.wallSeconds = std::chrono::duration<double>(
                           std::chrono::steady_clock::now() - wallStart)
                           .count();
  const Tally& tally = total.tally;

  result.histories = tally.Histories();
  for (const Accumulator& flux : tally.Flux()) {
    result.flux.push_back(flux.Result(result.histories));
    result.scoring.push_back(flux.Scoring());
  }
  result.leakage = tally.Leakage().Result(result.histories);
  result.absorption = tally.Absorption().Result(result.histories);
  result.balance = tally.Balance();
  result.decisions = total.decisions;
  result.cappedDecisions = total.cappedDecisions;
  result.refusedDecisions = total.refusedDecisions;
  result.historiesAtBudget = total.historiesAtBudget;
  result.tracked = tally.Tracked();
  result.crossings = tally.Crossings();
  const Biasing& biasing = *biasings.front();
  result.lowerWeights = biasing.LowerWeights();
  result.importances = biasing.Importances();
  if (method == Method::kWeightWindow) {
    std::ostringstream file;
    biasing.WriteFile(file);
    result.windowsFile = file.str();
  }
  return result;
}

std::unique_ptr<QnWeightWindowStore> ReadWindows(const std::string& text,
                                                 const VoxelMesh& mesh) {
  auto store = std::make_unique<QnWeightWindowStore>(mesh.World());
  std::istringstream in(text);
  if (!QnReadWeightWindows(in, *store)) {
    throw std::runtime_error("the weight windows file was refused");
  }
  // Cells of the file that are no voxel of this mesh, and voxels the file
  // has no window for.
  constexpr std::size_t kNamed = 5;
  std::vector<std::string> strangers;
  std::size_t strangerCount = 0;
  std::vector<char> seen(static_cast<std::size_t>(mesh.Voxels()), 0);
  for (const auto& [cell, bands] : store->GetCellLowerWeightMap()) {
    const int replica = cell.GetReplicaNumber();
    if (&cell.GetPhysicalVolume() == &mesh.VoxelVolume() && replica >= 0 &&
        replica < mesh.Voxels()) {
      seen[static_cast<std::size_t>(replica)] = 1;
      continue;
    }
    if (++strangerCount <= kNamed) {
      strangers.push_back(cell.GetPhysicalVolume().GetName() + " " +
                          std::to_string(replica));
    }
  }
  std::vector<std::string> missing;
  std::size_t missingCount = 0;
  for (int v = 0; v < mesh.Voxels(); ++v) {
    if (seen[static_cast<std::size_t>(v)]) continue;
    if (++missingCount <= kNamed)
      missing.push_back("Voxel " + std::to_string(v));
  }
  if (strangerCount == 0 && missingCount == 0) return store;
  const auto list = [](const std::vector<std::string>& names,
                       std::size_t count) {
    std::string joined;
    for (const std::string& name : names) {
      joined += (joined.empty() ? "" : ", ") + name;
    }
    if (count > names.size()) {
      joined += ", ... (" + std::to_string(count) + " in all)";
    }
    return joined;
  };
  std::string message = "the weight windows are not for this mesh of " +
                        std::to_string(mesh.Voxels()) + " voxels:";
  if (strangerCount > 0) {
    message += " cells not of this mesh: " + list(strangers, strangerCount);
    if (missingCount > 0) message += ";";
  }
  if (missingCount > 0) {
    message += " voxels without a window: " + list(missing, missingCount);
  }
  throw std::runtime_error(message);
}

}  // namespace voidbench
