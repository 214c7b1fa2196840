/*
 * Runs one biasing method on the slab problem and gathers what it found into a MethodResult. The
 * generated method first learns its windows and builds its biasings from them; the other methods
 * get theirs from MakeBiasings. From there one path serves them all: the histories play into a
 * Sums, whose tally and counters become estimates, and the biasing played is written out as text.
 * Learning and production share one seed and are kept apart by history number.
 */
#include "Run.hh"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "AddRanksCpuSeconds.hh"
#include "Biasing.hh"
#include "Ranks.hh"
#include "SlabGeometry.hh"
#include "Transport.hh"

namespace slabshield {

namespace {

// These numbers fill the low two bits of MethodSeed, so they must stay distinct and within 0 to 3;
// renumbering a method changes its random streams.
int MethodIndex(Method method) {
  switch (method) {
    case Method::kAnalog:
      return 0;
    case Method::kImportance:
      return 1;
    case Method::kWeightWindow:
      return 2;
    case Method::kGenerated:
      return 3;
  }
  return 0;
}

}  // namespace

// The shift leaves two low bits free for the method: seed 5 with kGenerated gives 20 | 3 = 23,
// while seed 6 starts at 24.
long MethodSeed(std::uint32_t seed, Method method) {
  // Distinct for every seed and method: the streams' seed has 64 bits.
  const std::uint64_t mixed = (std::uint64_t{seed} << 2) |
                              static_cast<std::uint64_t>(MethodIndex(method));
  return static_cast<long>(mixed);
}

std::int64_t HistoriesToRun(Method method, const BiasingParameters& parameters,
                            std::int64_t histories) {
  if (method != Method::kGenerated) return histories;
  return histories + parameters.learnHistories;
}

// Adds up what the runs recorded, which may be less than the learnHistories that HistoriesToRun
// allows for.
std::int64_t MethodResult::LearningHistories() const {
  std::int64_t total = 0;
  for (const LearningRun& run : learning) total += run.histories;
  return total;
}

double MethodResult::LearningCpuSeconds() const {
  double total = 0.0;
  for (const LearningRun& run : learning) total += run.cpuSeconds;
  return total;
}

MethodResult RunMethod(const Problem& problem,
                       const BiasingParameters& parameters, Method method,
                       std::int64_t histories, std::uint32_t seed,
                       const Progress& progress, const GivenBiasing& given,
                       const Warning& warn, const Spread& spread) {
  const Streams streams{static_cast<std::uint64_t>(MethodSeed(seed, method)),
                        0};
  const std::size_t threads =
      static_cast<std::size_t>(std::max(spread.threads, 1));
  const SlabGeometry geometry(problem.layers);
  std::vector<LearningRun> learning;
  LearningReach reach;
  std::int64_t learnt = 0;
  std::string sumsFile;
  std::vector<std::unique_ptr<Biasing>> biasings;
  if (method == Method::kGenerated) {
    // On every rank: each must end it, or say it failed, before any goes
    // on to the production run.
    const auto learn = [&] {
      // The results go to variables outside the lambda because windows ends with it; the stores
      // are needed only while the biasings are built.
      LearntWindows windows = LearnWindows(
          problem, parameters, geometry, streams, spread, progress, given.sums);
      learning = std::move(windows.runs);
      sumsFile = std::move(windows.sums);
      reach = windows.reach;
      // The full allowance, not the histories actually used, so the production streams start at
      // the same number however early learning ends.
      learnt = parameters.learnHistories;
      std::size_t next = 0;
      // Each call moves out the next store, so no store is handed over twice; at() throws if more
      // are asked for than were learnt.
      biasings = MakeWeightWindowBiasings(
          geometry, parameters,
          [&] { return std::move(windows.stores.at(next++)); },
          static_cast<int>(threads), spread.sharedTables);
    };
    if (spread.ranks) {
      spread.ranks->Together(learn);
    } else {
      learn();
    }
    const auto warning = ReachWarning(reach, problem.layers);
    const bool root = !spread.ranks || spread.ranks->IsRoot();
    if (warning && warn && root) warn(*warning);
  }
  // Both clocks start after learning, which keeps its cost out of the production times, but before
  // MakeBiasings, whose set-up counts.
  const std::clock_t start = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  if (biasings.empty()) {
    biasings = MakeBiasings(method, geometry, parameters, given,
                            static_cast<int>(threads), spread.sharedTables);
  }
  Sums sums(problem.layers);
  // Production history h draws from stream learnt + h: with learnHistories 1000, history 0 uses
  // stream 1000. For the other methods learnt is 0.
  PlayHistories(problem, parameters, geometry, biasings, histories,
                {streams.seed, static_cast<std::uint64_t>(learnt)}, spread,
                false, sums, learnt, progress);
  const std::clock_t stop = std::clock();
  const auto wallStop = std::chrono::steady_clock::now();
  const Tally& tally = sums.tally;

  MethodResult result;
  result.method = method;
  result.histories = histories;
  result.transmission = tally.Transmission().Result(histories);
  result.reflection = tally.Reflection().Result(histories);
  result.absorption = tally.Absorption().Result(histories);
  result.balance = tally.Balance();
  result.decisions = sums.decisions;
  result.games = sums.games;
  result.cappedDecisions = sums.limits.capped;
  result.refusedDecisions = sums.limits.refused;
  result.historiesAtBudget = sums.limits.historiesAtBudget;
  result.transmittingHistories = tally.Transmission().Scoring();
  for (const Accumulator& boundary : tally.Forward()) {
    result.forward.push_back(boundary.Result(histories));
  }
  result.cpuSeconds = static_cast<double>(stop - start) / CLOCKS_PER_SEC;
  result.wallSeconds =
      std::chrono::duration<double>(wallStop - wallStart).count();
  // With no histories the ratio is set to 0 rather than dividing by zero.
  result.trackedPerHistory = histories > 0
                                 ? static_cast<double>(tally.Tracked()) /
                                       static_cast<double>(histories)
                                 : 0.0;
  const Biasing& played = *biasings.front();
  result.lowerWeights = played.LayerLowerWeights();
  result.learning = std::move(learning);
  result.reach = reach;
  std::ostringstream file;
  played.WriteFile(file);
  // Checked before the text is taken, so a failed write throws instead of returning a partial
  // biasing file.
  if (!file) {
    throw std::runtime_error(std::string("the ") + MethodName(method) +
                             " method's biasing file was refused");
  }
  result.biasingFile = file.str();
  result.sumsFile = std::move(sumsFile);
  // Comes last because it works on the filled result, whose cpuSeconds so far covers this process
  // alone.
  if (spread.ranks) qnexample::AddRanksCpuSeconds(*spread.ranks, result);
  return result;
}

}  // namespace slabshield
