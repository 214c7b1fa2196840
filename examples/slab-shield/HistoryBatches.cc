#include "HistoryBatches.hh"

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "Batches.hh"
#include "Bytes.hh"
#include "QnGeneratorSums.hh"
#include "QnHistoryEngine.hh"
#include "QnThreadEngines.hh"
#include "Ranks.hh"

namespace slabshield {

void Sums::Merge(const Sums& other) {
  tally.Merge(other.tally);
  decisions.Merge(other.decisions);
  games += other.games;
  cappedDecisions += other.cappedDecisions;
  refusedDecisions += other.refusedDecisions;
  historiesAtBudget += other.historiesAtBudget;
  if (generator && other.generator) generator->Merge(*other.generator);
}

void Sums::Write(qnexample::ByteWriter& out) const {
  tally.Write(out);
  WriteAuditSums(out, decisions);
  out.Put(games);
  out.Put(cappedDecisions);
  out.Put(refusedDecisions);
  out.Put(historiesAtBudget);
}

void Sums::Read(qnexample::ByteReader& in) {
  tally.Read(in);
  decisions = ReadAuditSums(in);
  games = in.Get<long>();
  cappedDecisions = in.Get<long>();
  refusedDecisions = in.Get<long>();
  historiesAtBudget = in.Get<long>();
}

namespace {

// A thread's engine on cache lines of its own: every draw writes it, and
// engines side by side would make the threads' caches fight over a line.
struct alignas(64) ThreadEngine {
  QnHistoryEngine engine;
};

std::unique_ptr<QnImportanceGenerator> NewGenerator(
    const SlabGeometry& geometry) {
  return std::make_unique<QnImportanceGenerator>(
      geometry.World(), std::set<double>{UpperEnergyBound()});
}

// A generator's sums as a generator sums file, and back into a generator.
std::string GeneratorSums(const QnImportanceGenerator& generator) {
  std::ostringstream text;
  QnWriteGeneratorSums(text, generator);
  if (!text) throw std::runtime_error("a batch's generator sums were refused");
  return text.str();
}

void AddGeneratorSums(const std::string& text,
                      QnImportanceGenerator& generator) {
  std::istringstream in(text);
  if (!QnReadGeneratorSums(in, generator)) {
    throw std::runtime_error("a rank's generator sums were refused");
  }
}

// Plays the histories [first, last) of a call on the calling thread.
Sums PlayBatch(const Problem& problem, const BiasingParameters& limits,
               const SlabGeometry& geometry, const Biasing& biasing,
               QnHistoryEngine& engine, const Streams& streams,
               std::int64_t first, std::int64_t last, bool learn) {
  Sums sums(problem.layers);
  if (learn) sums.generator = NewGenerator(geometry);
  Transport transport(problem, biasing, limits, geometry, sums.generator.get());
  QnThreadEngines::SetThreadEngine(&engine);
  for (std::int64_t i = first; i < last; ++i) {
    engine.SetHistory(streams.seed,
                      streams.first + static_cast<std::uint64_t>(i));
    transport.RunHistory(sums.tally);
  }
  QnThreadEngines::SetThreadEngine(nullptr);
  sums.decisions = transport.Decisions();
  sums.games = transport.Games();
  sums.cappedDecisions = transport.Limit().GetCappedDecisions();
  sums.refusedDecisions = transport.Limit().GetRefusedDecisions();
  sums.historiesAtBudget = transport.Limit().GetHistoriesAtBudget();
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
  if (static_cast<int>(biasings.size()) < threads) {
    throw std::logic_error("fewer biasings than threads");
  }
  const QnThreadEngines installed;
  std::vector<ThreadEngine> engines(static_cast<std::size_t>(threads));
  const auto play = [&](std::int64_t batch, int thread) {
    const std::int64_t first = batch * size;
    return PlayBatch(problem, limits, geometry, *biasings[thread],
                     engines[thread].engine, streams, first,
                     std::min(first + size, histories), learn);
  };
  const int ranks = spread.ranks ? spread.ranks->Size() : 1;
  if (ranks == 1) {
    std::int64_t done = 0;
    qnexample::PlayBatches(batches, threads, play,
                           [&](std::int64_t batch, const Sums& sums) {
                             total.Merge(sums);
                             done = std::min((batch + 1) * size, histories);
                             if (progress) progress(before + done);
                           });
    if (progress) progress(before + histories);
    return;
  }

  // This rank's batches: rank, rank + R, ...; their sums as bytes, in
  // their order, and when learning each batch's generator as a generator
  // sums file.
  qnexample::Ranks& world = *spread.ranks;
  const int rank = world.Rank();
  const std::int64_t mine =
      batches > rank ? (batches - rank + ranks - 1) / ranks : 0;
  qnexample::ByteWriter bytes;
  world.Together([&] {
    qnexample::PlayBatches(
        mine, threads,
        [&](std::int64_t local, int thread) {
          return play(rank + local * ranks, thread);
        },
        [&](std::int64_t local, const Sums& sums) {
          sums.Write(bytes);
          if (learn) bytes.PutBytes(GeneratorSums(*sums.generator));
          if (progress && world.IsRoot()) {
            progress(before + std::min((local + 1) * ranks * size, histories));
          }
        });
  });
  const std::vector<std::string> all = world.Gather(bytes.Bytes());
  world.Together([&] {
    if (!world.IsRoot()) return;
    std::vector<qnexample::ByteReader> readers;
    readers.reserve(all.size());
    for (const std::string& rankBytes : all) readers.emplace_back(rankBytes);
    for (std::int64_t batch = 0; batch < batches; ++batch) {
      qnexample::ByteReader& in =
          readers[static_cast<std::size_t>(batch % ranks)];
      Sums sums(problem.layers);
      sums.Read(in);
      if (learn) {
        sums.generator = NewGenerator(geometry);
        AddGeneratorSums(in.GetBytes(), *sums.generator);
      }
      total.Merge(sums);
    }
  });
  // What was learnt goes to every rank, which fills the same windows from
  // it: the sums, read into an empty generator, arrive bit for bit.
  if (learn) {
    const std::string learnt = world.Broadcast(
        world.IsRoot() ? GeneratorSums(*total.generator) : std::string());
    world.Together([&] {
      if (!world.IsRoot()) AddGeneratorSums(learnt, *total.generator);
    });
  }
  if (progress) progress(before + histories);
}

}  // namespace slabshield
