#include "HistoryBatches.hh"

#include <algorithm>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "AuditBytes.hh"
#include "Batches.hh"
#include "Bytes.hh"
#include "Learning.hh"
#include "QnGeneratorSums.hh"
#include "QnHistoryEngine.hh"
#include "QnThreadEngines.hh"
#include "Ranks.hh"

namespace voidbench {

void Sums::Merge(const Sums& other) {
  tally.Merge(other.tally);
  decisions.Merge(other.decisions);
  cappedDecisions += other.cappedDecisions;
  refusedDecisions += other.refusedDecisions;
  historiesAtBudget += other.historiesAtBudget;
  if (generator && other.generator) generator->Merge(*other.generator);
}

void Sums::Write(qnexample::ByteWriter& out) const {
  tally.Write(out);
  qnexample::WriteAuditSums(out, decisions);
  out.Put(cappedDecisions);
  out.Put(refusedDecisions);
  out.Put(historiesAtBudget);
}

void Sums::Read(qnexample::ByteReader& in) {
  tally.Read(in);
  decisions = qnexample::ReadAuditSums(in);
  cappedDecisions = in.Get<long>();
  refusedDecisions = in.Get<long>();
  historiesAtBudget = in.Get<long>();
}

namespace {

// The batches each rank plays between two exchanges of their sums: the
// bytes of a learning batch on a mesh of thousands of voxels are most of a
// megabyte, and rank 0 holds those of an exchange all at once.
constexpr std::int64_t kExchangeBatches = 16;

// A thread's engine on cache lines of its own: every draw writes it, and
// engines side by side would make the threads' caches fight over a line.
struct alignas(64) ThreadEngine {
  QnHistoryEngine engine;
};

// The calling thread's engine for a scope.
class ThreadEngineScope {
 public:
  explicit ThreadEngineScope(QnHistoryEngine& engine) {
    QnThreadEngines::SetThreadEngine(&engine);
  }
  ~ThreadEngineScope() { QnThreadEngines::SetThreadEngine(nullptr); }
  ThreadEngineScope(const ThreadEngineScope&) = delete;
  ThreadEngineScope& operator=(const ThreadEngineScope&) = delete;
};

std::unique_ptr<QnImportanceGenerator> NewGenerator(const VoxelMesh& mesh) {
  return std::make_unique<QnImportanceGenerator>(
      mesh.World(), std::set<double>{UpperEnergyBound()});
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

Sums NewSums(const BatchGame& game) {
  Sums sums(game.detectors.Count());
  if (game.learn) sums.generator = NewGenerator(game.mesh);
  return sums;
}

// A batch's sums as bytes, and back: what ranks send each other.
std::string Record(const Sums& sums, bool learn) {
  qnexample::ByteWriter out;
  sums.Write(out);
  if (learn) out.PutBytes(GeneratorSums(*sums.generator));
  return out.Bytes();
}

Sums FromRecord(const std::string& record, const BatchGame& game) {
  qnexample::ByteReader in(record);
  Sums sums = NewSums(game);
  sums.Read(in);
  if (game.learn) AddGeneratorSums(in.GetBytes(), *sums.generator);
  return sums;
}

// Plays the histories [first, last) of a run on the calling thread.
Sums PlayBatch(const BatchGame& game, const Biasing& biasing,
               QnHistoryEngine& engine, const Streams& streams,
               std::int64_t first, std::int64_t last) {
  Sums sums = NewSums(game);
  Transport transport(game.problem, game.mesh, game.detectors, biasing,
                      game.limits,
                      Learner{sums.generator.get(), game.response});
  {
    const ThreadEngineScope scope(engine);
    for (std::int64_t h = first; h < last; ++h) {
      engine.SetHistory(streams.seed,
                        streams.first + static_cast<std::uint64_t>(h));
      transport.RunHistory(sums.tally);
    }
  }
  sums.decisions = transport.Decisions();
  sums.cappedDecisions = transport.Limit().GetCappedDecisions();
  sums.refusedDecisions = transport.Limit().GetRefusedDecisions();
  sums.historiesAtBudget = transport.Limit().GetHistoriesAtBudget();
  return sums;
}

// The run's engines, one per thread, and the forwarding engine behind
// CLHEP's while they play.
struct Engines {
  explicit Engines(int threads) : engines(static_cast<std::size_t>(threads)) {}
  const QnThreadEngines installed;
  std::vector<ThreadEngine> engines;
};

// Plays the batches [firstBatch, firstBatch + count) of a run, none past
// history `last`, and adds their sums to `total` in batch order (under
// ranks, rank 0's total). `progress` hears the run's histories done.
void PlayBatches(const BatchGame& game, Engines& engines,
                 const Streams& streams, const Spread& spread,
                 std::int64_t firstBatch, std::int64_t count, std::int64_t last,
                 Sums& total, const Progress& progress) {
  const std::int64_t size = qnexample::kBatchHistories;
  const int threads = std::max(spread.threads, 1);
  const auto play = [&](std::int64_t batch, int thread) {
    const std::int64_t first = batch * size;
    const auto t = static_cast<std::size_t>(thread);
    return PlayBatch(game, *game.biasings[t], engines.engines[t].engine,
                     streams, first, std::min(first + size, last));
  };
  const auto done = [&](std::int64_t batches) {
    return std::min((firstBatch + batches) * size, last);
  };
  const int ranks = spread.ranks ? spread.ranks->Size() : 1;
  if (ranks == 1) {
    qnexample::PlayBatches(
        count, threads,
        [&](std::int64_t k, int thread) {
          return play(firstBatch + k, thread);
        },
        [&](std::int64_t k, const Sums& sums) {
          total.Merge(sums);
          if (progress) progress(done(k + 1));
        });
    return;
  }

  // The call's batches in exchanges of kExchangeBatches per rank: in each,
  // this rank plays the rank-th batch and every R-th after it, each batch's
  // sums as bytes (the generator's as a generator sums file), made on the
  // thread that played it; rank 0 reads them back on its threads and adds
  // them in batch order.
  qnexample::Ranks& world = *spread.ranks;
  const int rank = world.Rank();
  const std::int64_t exchange = kExchangeBatches * ranks;
  for (std::int64_t from = 0; from < count; from += exchange) {
    const std::int64_t n = std::min(exchange, count - from);
    const std::int64_t mine = n > rank ? (n - rank + ranks - 1) / ranks : 0;
    qnexample::ByteWriter bytes;
    world.Together([&] {
      qnexample::PlayBatches(
          mine, threads,
          [&](std::int64_t local, int thread) {
            return Record(
                play(firstBatch + from + rank + local * ranks, thread),
                game.learn);
          },
          [&](std::int64_t local, const std::string& record) {
            bytes.PutBytes(record);
            if (progress && world.IsRoot()) {
              progress(done(from + std::min((local + 1) * ranks, n)));
            }
          });
    });
    const std::vector<std::string> all = world.Gather(bytes.Bytes());
    world.Together([&] {
      if (!world.IsRoot()) return;
      std::vector<qnexample::ByteReader> readers;
      readers.reserve(all.size());
      for (const std::string& rankBytes : all) readers.emplace_back(rankBytes);
      std::vector<std::string> records;
      records.reserve(static_cast<std::size_t>(n));
      for (std::int64_t k = 0; k < n; ++k) {
        records.push_back(
            readers[static_cast<std::size_t>(k % ranks)].GetBytes());
      }
      qnexample::PlayBatches(
          n, threads,
          [&](std::int64_t k, int) {
            return FromRecord(records[static_cast<std::size_t>(k)], game);
          },
          [&](std::int64_t, const Sums& sums) { total.Merge(sums); });
      if (progress) progress(done(from + n));
    });
  }
}

// Whether the run has spent `seconds` of CPU time since `start`: this
// process's, or under ranks every rank's, summed by rank 0, which decides
// for all of them.
bool Spent(const Spread& spread, double start, double seconds) {
  const double mine = CpuSeconds() - start;
  if (!spread.ranks || spread.ranks->Size() == 1) return mine >= seconds;
  qnexample::ByteWriter out;
  out.Put(mine);
  const std::vector<std::string> all = spread.ranks->Gather(out.Bytes());
  std::string verdict;
  if (spread.ranks->IsRoot()) {
    double spent = 0.0;
    for (const std::string& rankBytes : all) {
      qnexample::ByteReader in(rankBytes);
      spent += in.Get<double>();
    }
    verdict = spent >= seconds ? "1" : "0";
  }
  return spread.ranks->Broadcast(verdict) == "1";
}

}  // namespace

Sums PlayRun(const BatchGame& game, const Budget& budget,
             const Streams& streams, const Spread& spread, bool everyRank,
             const Progress& progress) {
  const double start = CpuSeconds();
  const int threads = std::max(spread.threads, 1);
  if (static_cast<int>(game.biasings.size()) < threads) {
    throw std::logic_error("fewer biasings than threads");
  }
  const int ranks = spread.ranks ? spread.ranks->Size() : 1;
  Sums total = NewSums(game);
  Engines engines(threads);
  if (budget.seconds > 0.0) {
    // Rounds of a batch per thread and rank until the CPU time is spent:
    // how many depends on the machine, so the answer does too.
    const std::int64_t round = static_cast<std::int64_t>(threads) * ranks;
    std::int64_t batches = 0;
    do {
      PlayBatches(game, engines, streams, spread, batches, round,
                  std::numeric_limits<std::int64_t>::max(), total, progress);
      batches += round;
    } while (!Spent(spread, start, budget.seconds));
  } else {
    PlayBatches(
        game, engines, streams, spread, 0,
        qnexample::BatchCount(budget.histories, qnexample::kBatchHistories),
        budget.histories, total, progress);
  }
  if (ranks == 1 || !everyRank) return total;

  // The run's sums go to every rank, which learns the same from them.
  qnexample::Ranks& world = *spread.ranks;
  std::string sent;
  if (world.IsRoot()) {
    qnexample::ByteWriter out;
    total.Write(out);
    if (game.learn) out.PutBytes(GeneratorSums(*total.generator));
    sent = out.Bytes();
  }
  const std::string received = world.Broadcast(sent);
  world.Together([&] {
    if (world.IsRoot()) return;
    qnexample::ByteReader in(received);
    total.Read(in);
    if (game.learn) AddGeneratorSums(in.GetBytes(), *total.generator);
  });
  return total;
}

}  // namespace voidbench
