#ifndef SLABSHIELD_RUN_HH
#define SLABSHIELD_RUN_HH

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Biasing.hh"
#include "HistoryBatches.hh"
#include "Learning.hh"
#include "Problem.hh"
#include "QnWeightAudit.hh"
#include "Tally.hh"
#include "Transport.hh"

namespace slabshield {

// What one method's run found.
struct MethodResult {
  Method method = Method::kAnalog;
  std::int64_t histories = 0;
  Estimate transmission;
  Estimate reflection;
  // The weight absorbed in the shield; under implicit capture, what the
  // collisions remove.
  Estimate absorption;
  // Each history's source weight against the weight it transmitted,
  // reflected and absorbed: conserved in expectation by a sound game.
  QnWeightAudit balance;
  // Every biasing decision carried out, after the split limit, and how many
  // of them split, rouletted or reweighted a particle.
  QnWeightAudit decisions;
  long games = 0;
  // What the split limit did: splits capped to maxSplit particles, splits
  // refused past the history budget, and histories that reached it.
  long cappedDecisions = 0;
  long refusedDecisions = 0;
  long historiesAtBudget = 0;
  // Histories that transmitted any weight.
  std::int64_t transmittingHistories = 0;
  // The mean weight crossing boundary k = 0..N towards +x.
  std::vector<Estimate> forward;
  // Process CPU time of the run (all its threads, and all its ranks'), set-up
  // of the method included.
  double cpuSeconds = 0.0;
  // Wall-clock time of the same.
  double wallSeconds = 0.0;
  // Particles started per history: the source and every copy made of it.
  double trackedPerHistory = 0.0;
  // The importances or windows the method played with, as a biasing file;
  // empty for analog.
  std::string biasingFile;
  // The generated method's final learning run's sums, as a generator sums
  // file; empty for the others.
  std::string sumsFile;
  // The lower bound of each layer's window (0: none): the weight-window
  // method's own, the generated method's learnt ones; empty for the others.
  std::vector<double> lowerWeights;
  // The generated method's learning runs, whose cost cpuSeconds leaves out;
  // empty for the others.
  std::vector<LearningRun> learning;
  // How far the generated method's learnt windows reached.
  LearningReach reach;

  std::int64_t LearningHistories() const;
  double LearningCpuSeconds() const;
};

// The seed of one method's streams: each method has streams of its own,
// so a method's result does not depend on which others run.
long MethodSeed(std::uint32_t seed, Method method);

// The histories a method's run takes at most: for generated, the most its
// learning may take (parameters.learnHistories) and then `histories`.
std::int64_t HistoriesToRun(Method method, const BiasingParameters& parameters,
                            std::int64_t histories);

// Called with a warning to show before the production run.
using Warning = std::function<void(const std::string& warning)>;

// Runs `histories` histories of one method, with the importances and
// windows of `given` where it holds them; the generated method learns its
// windows first, and `progress` counts those histories too: the production
// run's count starts at parameters.learnHistories, however many the
// learning took. When the learnt windows leave layers without a window,
// `warn` hears it (ReachWarning) before the production run. History h of
// the method (its learning runs' first, the production run's from
// parameters.learnHistories on) draws from the QnHistoryEngine stream
// (MethodSeed(seed, method), h), through QnThreadEngines installed for the
// run (the engine in place before is put back). The histories play in
// batches on the spread's threads and ranks, their sums added in batch
// order: the result, but for its times, is the same for any spread. Under
// ranks, only rank 0's result holds the sums (and only rank 0 warns).
MethodResult RunMethod(const Problem& problem,
                       const BiasingParameters& parameters, Method method,
                       std::int64_t histories, std::uint32_t seed,
                       const Progress& progress = {},
                       const GivenBiasing& given = {}, const Warning& warn = {},
                       const Spread& spread = {});

}  // namespace slabshield

#endif
