/*
 * Runs one method on one problem and gathers what it yields in a MethodResult. RunMethod first
 * obtains the method's windows or importances, by reading loaded windows or by learning, then
 * hands them to one set of biasings for the threads, plays the histories under a clock and copies
 * the tallies out. With several ranks the CPU times are summed last. ReadWindows guards the
 * loading path by refusing windows that do not match the voxel mesh exactly.
 */
#include "Run.hh"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "AddRanksCpuSeconds.hh"
#include "QnBiasingFile.hh"
#include "Ranks.hh"

#include "Detectors.hh"
#include "HistoryBatches.hh"
#include "ThreadBiasings.hh"
#include "VoxelMesh.hh"

namespace voidbench {

namespace {

// These numbers enter the seed of each method, so changing one changes that method's random
// numbers and its results. They must stay distinct and below the factor 3 used in MethodSeed.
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

// Rank 0's result gets the CPU time of every rank, the learning runs' too,
// and their sum.
void AddRanksTimes(qnexample::Ranks& ranks, MethodResult& result) {
  qnexample::AddRanksCpuSeconds(ranks, result);
  if (!ranks.IsRoot()) return;
  // RunMethod has already summed this rank's own learning time. Starting again from zero, after
  // the runs' times have been added up over the ranks, keeps it from counting twice.
  result.learningCpuSeconds = 0.0;
  for (const LearningRun& run : result.learning) {
    result.learningCpuSeconds += run.cpuSeconds;
  }
}

}  // namespace

// Gives neighbouring seeds separate values for the three methods: seed 5 yields 15, 16 and 17,
// seed 6 starts at 18. The arithmetic is unsigned, so a large seed wraps round instead of
// overflowing.
long MethodSeed(std::uint32_t seed, Method method) {
  return static_cast<long>(seed * 3u +
                           static_cast<std::uint32_t>(MethodIndex(method)));
}

MethodResult RunMethod(const Settings& settings, Method method,
                       const Progress& progress, qnexample::Ranks* ranks) {
  const Problem problem(settings.problem, settings.c);
  const VoxelMesh mesh(problem, settings.voxelSide);
  const Detectors detectors(problem, mesh, settings.detectorSide);
  const auto seed =
      static_cast<std::uint64_t>(MethodSeed(settings.seed, method));
  // Zero or a negative setting still means one thread.
  const int threads = std::max(settings.threads, 1);
  const Spread spread{threads, ranks};

  MethodResult result;
  result.method = method;
  Played played;
  // Loaded windows replace the learning altogether, so the learning times, histories and runs of
  // the result stay at nothing.
  if (method == Method::kWeightWindow && !settings.loadedWindows.empty()) {
    played.windows = ReadWindows(settings.loadedWindows, mesh);
  } else if (method != Method::kAnalog) {
    // On every rank: each must end it, or say it failed, before any goes
    // on to the run.
    const auto learn = [&] {
      // Learning scores in cubes of its own size, which may differ from those of the final run.
      const Detectors scored(problem, mesh, settings.learning.detectorSide);
      Learnt learnt = Learn(method, problem, mesh, scored, settings.biasing,
                            settings.learning, {seed, 0}, spread, progress);
      for (const LearningRun& run : learnt.runs) {
        result.learningCpuSeconds += run.cpuSeconds;
        result.learningHistories += run.histories;
      }
      result.learning = std::move(learnt.runs);
      played.windows = std::move(learnt.windows);
      played.importances = std::move(learnt.importances);
    };
    if (ranks) {
      ranks->Together(learn);
    } else {
      learn();
    }
  }

  // The clock starts after the learning, which is accounted for separately, but before the
  // biasings are built, so their setup counts towards the run.
  const double start = CpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  // `played` is moved from here and must not be read afterwards.
  const std::vector<std::unique_ptr<Biasing>> biasings =
      MakeThreadBiasings(method, mesh, settings.biasing, std::move(played),
                         threads, settings.SharedTables());
  // The run is given the number of histories already learnt from, where learning was given 0, and
  // progress goes on from it: after 30000 learning histories, the first 1000 of the run report
  // 31000.
  const std::int64_t before = result.learningHistories;
  const Sums total =
      PlayRun({problem, mesh, detectors, settings.biasing, biasings, false, {}},
              {settings.histories, settings.seconds},
              {seed, static_cast<std::uint64_t>(before)}, spread, false,
              [&](std::int64_t done) {
                if (progress) progress(before + done);
              });
  result.cpuSeconds = CpuSeconds() - start;
  result.wallSeconds = std::chrono::duration<double>(
                           std::chrono::steady_clock::now() - wallStart)
                           .count();
  const Tally& tally = total.tally;

  // Must be set before the loop, which divides the sums by it. Pushing flux and scoring together
  // keeps them on the same detector index.
  result.histories = tally.Histories();
  for (const Accumulator& flux : tally.Flux()) {
    result.flux.push_back(flux.Result(result.histories));
    result.scoring.push_back(flux.Scoring());
  }
  result.leakage = tally.Leakage().Result(result.histories);
  result.absorption = tally.Absorption().Result(result.histories);
  result.balance = tally.Balance();
  result.decisions = total.decisions;
  result.cappedDecisions = total.limits.capped;
  result.refusedDecisions = total.limits.refused;
  result.historiesAtBudget = total.limits.historiesAtBudget;
  result.tracked = tally.Tracked();
  result.crossings = tally.Crossings();
  // Has to follow the assignment of cpuSeconds, since it adds up the times already stored in the
  // result.
  if (ranks) AddRanksTimes(*ranks, result);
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

// Returns the store only if its cells and the voxels of the mesh match one to one; otherwise it
// throws, naming what is foreign and what is missing.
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
    // The volume is compared by address, so a volume of the same name elsewhere does not pass. The
    // range test also protects the index into `seen`.
    if (&cell.GetPhysicalVolume() == &mesh.VoxelVolume() && replica >= 0 &&
        replica < mesh.Voxels()) {
      seen[static_cast<std::size_t>(replica)] = 1;
      continue;
    }
    // Counts every stranger but keeps only the first five names: seven strangers give five names
    // followed by "... (7 in all)".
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
