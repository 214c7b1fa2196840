#ifndef VOIDBENCH_HISTORYBATCHES_HH
#define VOIDBENCH_HISTORYBATCHES_HH

#include <cstdint>
#include <memory>
#include <vector>

#include "Biasing.hh"
#include "Detectors.hh"
#include "Problem.hh"
#include "QnImportanceGenerator.hh"
#include "QnWeightAudit.hh"
#include "SplitLimitCounts.hh"
#include "Spread.hh"
#include "Streams.hh"
#include "Tally.hh"
#include "Transport.hh"
#include "VoxelMesh.hh"

namespace qnexample {
class ByteReader;
class ByteWriter;
}  // namespace qnexample

namespace voidbench {

using qnexample::Spread;
using qnexample::Streams;

// The sums of some histories: one batch's, or the totals of a run.
struct Sums {
  explicit Sums(int detectors) : tally(detectors) {}

  Tally tally;
  QnWeightAudit decisions;
  qnexample::SplitLimitCounts limits;
  // What the histories taught, when they learn.
  std::unique_ptr<QnImportanceGenerator> generator;

  // Adds another's sums, its generator's included.
  void Merge(const Sums& other);
  // Every sum but the generator's, bit for bit.
  void Write(qnexample::ByteWriter& out) const;
  void Read(qnexample::ByteReader& in);
};

// What the histories of a run play: the problem on its mesh and detectors,
// the split limits, and one biasing for each thread (a store's lookups
// move its cached position, a table's cursor is the biasing's own). All
// must outlive the run.
struct BatchGame {
  const Problem& problem;
  const VoxelMesh& mesh;
  const Detectors& detectors;
  const BiasingParameters& limits;
  const std::vector<std::unique_ptr<Biasing>>& biasings;
  // A learning run: each batch records into a generator of its own over the
  // mesh's world, its scores weighted by `response` (empty: the population
  // only), and the generators are merged into the run's.
  bool learn = false;
  std::vector<double> response;
};

// How long a run goes on: `histories` histories or, when `seconds` is
// above 0, rounds of batches until the run has spent that CPU time (every
// thread's, summed over the ranks): a first round of one batch per rank,
// then rounds of half as many as the time left holds at the cost per batch
// so far (BatchesThatFit), up to one per thread and rank.
struct Budget {
  std::int64_t histories = 0;
  double seconds = 0.0;
};

// The batches of a timed run's next round: none once `spent` reaches
// `seconds` or the time left holds less than half a batch at the cost per
// batch of the `played` so far; else half the batches it holds, rounded to
// the nearest, at least one and at most `most` (so that a round of costlier
// batches than those before overruns the budget by little, and the run
// ends as near it as it can); `most` before any cost is known.
std::int64_t BatchesThatFit(double spent, double seconds, std::int64_t played,
                            std::int64_t most);

// Plays one run in batches of qnexample::kBatchHistories (a learning run:
// at least as many as the mesh has voxels, in whole thousands) on
// spread.threads threads (thread t with game.biasings[t]) and adds each batch's
// sums, and each batch's generator's, to the run's in batch order: the sums are
// then the same, bit for bit, for any number of threads and ranks (unless
// timed: how many rounds a CPU time allows depends on the machine). Under
// ranks, the batches are dealt to them (qnexample::PlayRankBatches) and
// rank 0 adds all of them in batch order; with `everyRank`, rank 0
// then sends the sums (the generator's as a generator sums file, which
// arrives bit for bit) to every rank, else the other ranks return nothing.
// A rank that fails makes every rank throw: rank 0 with the failing ranks'
// messages. `progress`, when set, is told the histories done (on rank 0).
Sums PlayRun(const BatchGame& game, const Budget& budget,
             const Streams& streams, const Spread& spread, bool everyRank,
             const Progress& progress = {});

}  // namespace voidbench

#endif
