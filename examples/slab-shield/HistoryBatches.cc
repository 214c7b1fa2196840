/*
 * Plays a run's histories in batches and adds up what they score. PlayHistories cuts the run into
 * ranges, PlayBatch plays one range into a Sums of its own, and the totals grow only through
 * Sums::Merge. Between ranks a batch travels as bytes: Sums::Write and Sums::Read carry all but
 * the generator, whose sums the callbacks append after them when the run learns. Writer and reader
 * must therefore agree on the order of the fields and on `learn`.
 */
#include "HistoryBatches.hh"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "Batches.hh"
#include "Bytes.hh"
#include "GeneratorSums.hh"
#include "QnHistoryEngine.hh"
#include "QnThreadEngines.hh"
#include "RankBatches.hh"
#include "Ranks.hh"
#include "ShareFromRoot.hh"
#include "ThreadEngine.hh"

namespace slabshield {

// A generator is merged only if both sides have one; if either is missing, what the other learnt
// is not carried over, so a learning run must give the total its generator beforehand.
void Sums::Merge(const Sums& other) {
  tally.Merge(other.tally);
  decisions.Merge(other.decisions);
  games += other.games;
  limits += other.limits;
  if (generator && other.generator) generator->Merge(*other.generator);
}

// The fields have no labels in the bytes, so their order here must match Read. The type matters as
// well: `games` is put as a long and fetched with Get<long>.
void Sums::Write(qnexample::ByteWriter& out) const {
  tally.Write(out);
  WriteAuditSums(out, decisions);
  out.Put(games);
  limits.Write(out);
}

void Sums::Read(qnexample::ByteReader& in) {
  tally.Read(in);
  decisions = ReadAuditSums(in);
  games = in.Get<long>();
  limits.Read(in);
}

namespace {

// Batches, received sums and the file check in LoadSums all use this one energy bound; generators
// to be merged should be made here so that their groups agree.
std::unique_ptr<QnImportanceGenerator> NewGenerator(
    const SlabGeometry& geometry) {
  return std::make_unique<QnImportanceGenerator>(
      geometry.World(), std::set<double>{UpperEnergyBound()});
}

// Plays the histories [first, last) of a call on the calling thread.
Sums PlayBatch(const Problem& problem, const BiasingParameters& limits,
               const SlabGeometry& geometry, const Biasing& biasing,
               QnHistoryEngine& engine, const Streams& streams,
               std::int64_t first, std::int64_t last, bool learn) {
  Sums sums(problem.layers);
  if (learn) sums.generator = NewGenerator(geometry);
  // The transport gets a plain pointer, null when nothing is learnt. `sums` keeps the ownership
  // and is declared first, so the generator outlives the transport.
  Transport transport(problem, biasing, limits, geometry, sums.generator.get());
  qnexample::PlayStreams(engine, streams, first, last,
                         [&] { transport.RunHistory(sums.tally); });
  // RunHistory fills the tally directly, but these counts gather in the transport and can be
  // copied only once the whole range is played.
  sums.decisions = transport.Decisions();
  sums.games = transport.Games();
  sums.limits = qnexample::SplitLimitCounts::Of(transport.Limit());
  return sums;
}

}  // namespace

void PlayHistories(const Problem& problem, const BiasingParameters& limits,
                   const SlabGeometry& geometry,
                   const std::vector<std::unique_ptr<Biasing>>& biasings,
                   std::int64_t histories, const Streams& streams,
                   const Spread& spread, bool learn, Sums& total,
                   std::int64_t before, const Progress& progress) {
  const std::int64_t size = qnexample::kBatchHistories;
  const std::int64_t batches = qnexample::BatchCount(histories, size);
  const int threads = std::max(spread.threads, 1);
  // More biasings than threads are accepted; fewer would let `biasings[thread]` below read past
  // the end.
  if (static_cast<int>(biasings.size()) < threads) {
    throw std::logic_error("fewer biasings than threads");
  }
  // Named so that it lasts until the function returns and covers all the playing; an unnamed
  // temporary would end with its own statement.
  const QnThreadEngines installed;
  std::vector<qnexample::ThreadEngine> engines(
      static_cast<std::size_t>(threads));
  qnexample::PlayRankBatches(
      spread.ranks, batches, threads,
      [&](std::int64_t batch, int thread) {
        // The last batch may be short: with a size of 1000 and 2500 histories, batch 2 starts at
        // 2000 and ends at min(3000, 2500) = 2500.
        const std::int64_t first = batch * size;
        return PlayBatch(problem, limits, geometry, *biasings[thread],
                         engines[thread].engine, streams, first,
                         std::min(first + size, histories), learn);
      },
      [&](const Sums& sums, qnexample::ByteWriter& out) {
        sums.Write(out);
        if (learn) out.PutBytes(qnexample::GeneratorSums(*sums.generator));
      },
      [&](qnexample::ByteReader& in) {
        Sums sums(problem.layers);
        sums.Read(in);
        if (learn) {
          sums.generator = NewGenerator(geometry);
          qnexample::AddGeneratorSums(in.GetBytes(), *sums.generator);
        }
        return sums;
      },
      [&](const Sums& sums) { total.Merge(sums); },
      [&](std::int64_t done) {
        // Whole batches overshoot when the last one is short, so the count is capped: 3 batches of
        // 1000 report 2500 of 2500 histories.
        if (progress) progress(before + std::min(done * size, histories));
      });
  // What was learnt goes to every rank, which fills the same windows from
  // it: the sums, read into an empty generator, arrive bit for bit.
  if (learn && spread.ranks && spread.ranks->Size() > 1) {
    qnexample::ShareFromRoot(
        *spread.ranks,
        [&] { return qnexample::GeneratorSums(*total.generator); },
        [&](const std::string& learnt) {
          qnexample::AddGeneratorSums(learnt, *total.generator);
        });
  }
  if (progress) progress(before + histories);
}

}  // namespace slabshield
