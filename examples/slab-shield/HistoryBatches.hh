#ifndef SLABSHIELD_HISTORYBATCHES_HH
#define SLABSHIELD_HISTORYBATCHES_HH

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Biasing.hh"
#include "Problem.hh"
#include "QnImportanceGenerator.hh"
#include "QnWeightAudit.hh"
#include "SlabGeometry.hh"
#include "SplitLimitCounts.hh"
#include "Spread.hh"
#include "Streams.hh"
#include "Tally.hh"
#include "Transport.hh"

namespace qnexample {
class ByteReader;
class ByteWriter;
}  // namespace qnexample

namespace slabshield {

using qnexample::Spread;
using qnexample::Streams;

// The sums of some histories: one batch's, or the totals of a run.
struct Sums {
  explicit Sums(int layers) : tally(layers) {}

  Tally tally;
  QnWeightAudit decisions;
  // Decisions that changed the particle (Transport::Games).
  long games = 0;
  qnexample::SplitLimitCounts limits;
  // What the histories taught, when they learn.
  std::unique_ptr<QnImportanceGenerator> generator;

  // Adds another's sums, its generator's included.
  void Merge(const Sums& other);
  // Every sum but the generator's, bit for bit.
  void Write(qnexample::ByteWriter& out) const;
  void Read(qnexample::ByteReader& in);
};

// Plays `histories` histories in batches of qnexample::kBatchHistories on
// spread.threads threads, thread t with the biasing biasings[t] (one per
// thread: a store's lookups move its cached position), and adds each
// batch's sums to `total` in batch order; with `learn`, each batch records
// into a generator of its own over the geometry's world, merged into
// total.generator (which must exist). The sums are then the same, bit for
// bit, for any number of threads. Under ranks, the batches are dealt to
// them (qnexample::PlayRankBatches) and rank 0 adds all of them in batch
// order; the other ranks' totals stay as they were, but for the generator
// of a run that learns, whose sums rank 0 sends to every rank (as a
// generator sums file) so that all fill the same windows. A rank that
// fails makes every rank throw: rank 0 with the failing ranks' messages.
// `progress`, when set, is told the histories done, `before` more.
void PlayHistories(const Problem& problem, const BiasingParameters& limits,
                   const SlabGeometry& geometry,
                   const std::vector<std::unique_ptr<Biasing>>& biasings,
                   std::int64_t histories, const Streams& streams,
                   const Spread& spread, bool learn, Sums& total,
                   std::int64_t before, const Progress& progress);

}  // namespace slabshield

#endif
