#include "Run.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "QnBiasingFile.hh"

#include "Detectors.hh"
#include "VoxelMesh.hh"

namespace voidbench {

namespace {

// Histories run between two looks at the clock.
constexpr std::int64_t kBatch = 1000;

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
  std::unique_ptr<Biasing> biasing;
  if (method == Method::kAnalog) {
    biasing = MakeAnalog();
  } else if (method == Method::kWeightWindow &&
             !settings.loadedWindows.empty()) {
    biasing = MakeWeightWindows(mesh, settings.biasing,
                                ReadWindows(settings.loadedWindows, mesh));
  } else {
    Learnt learnt = Learn(method, problem, mesh, detectors, settings.biasing,
                          settings.learning, progress);
    for (const LearningRun& run : learnt.runs) {
      result.learningCpuSeconds += run.cpuSeconds;
      result.learningHistories += run.histories;
    }
    result.learning = std::move(learnt.runs);
    biasing = method == Method::kWeightWindow
                  ? MakeWeightWindows(mesh, settings.biasing,
                                      std::move(learnt.windows))
                  : MakeImportances(mesh, std::move(learnt.importances));
  }

  const double start = CpuSeconds();
  Transport transport(problem, mesh, detectors, *biasing, settings.biasing);
  Tally tally(detectors.Count());
  const std::int64_t before = result.learningHistories;
  const Progress runProgress = [&](std::int64_t n) {
    if (progress) progress(before + n);
  };
  if (settings.seconds > 0.0) {
    std::int64_t first = 0;
    while (first == 0 || CpuSeconds() - start < settings.seconds) {
      transport.RunHistories(first, first + kBatch, tally);
      first += kBatch;
      runProgress(first);
    }
  } else {
    transport.RunHistories(0, settings.histories, tally, runProgress);
  }
  result.cpuSeconds = CpuSeconds() - start;

  result.histories = tally.Histories();
  for (const Accumulator& flux : tally.Flux()) {
    result.flux.push_back(flux.Result(result.histories));
    result.scoring.push_back(flux.Scoring());
  }
  result.leakage = tally.Leakage().Result(result.histories);
  result.absorption = tally.Absorption().Result(result.histories);
  result.balance = tally.Balance();
  result.decisions = transport.Decisions();
  result.cappedDecisions = transport.Limit().GetCappedDecisions();
  result.refusedDecisions = transport.Limit().GetRefusedDecisions();
  result.historiesAtBudget = transport.Limit().GetHistoriesAtBudget();
  result.tracked = tally.Tracked();
  result.crossings = tally.Crossings();
  result.lowerWeights = biasing->LowerWeights();
  result.importances = biasing->Importances();
  if (method == Method::kWeightWindow) {
    std::ostringstream file;
    biasing->WriteFile(file);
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
