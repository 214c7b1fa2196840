#include "HistoryBatches.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "AuditBytes.hh"
#include "Batches.hh"
#include "Bytes.hh"
#include "GeneratorSums.hh"
#include "Learning.hh"
#include "QnHistoryEngine.hh"
#include "QnThreadEngines.hh"
#include "RankBatches.hh"
#include "Ranks.hh"
#include "ShareFromRoot.hh"
#include "SumOverRanks.hh"
#include "ThreadEngine.hh"

namespace voidbench {

void Sums::Merge(const Sums& other) {
  tally.Merge(other.tally);
  decisions.Merge(other.decisions);
  limits += other.limits;
  if (generator && other.generator) generator->Merge(*other.generator);
}

void Sums::Write(qnexample::ByteWriter& out) const {
  tally.Write(out);
  qnexample::WriteAuditSums(out, decisions);
  limits.Write(out);
}

void Sums::Read(qnexample::ByteReader& in) {
  tally.Read(in);
  decisions = qnexample::ReadAuditSums(in);
  limits.Read(in);
}

namespace {

std::unique_ptr<QnImportanceGenerator> NewGenerator(const VoxelMesh& mesh) {
  return std::make_unique<QnImportanceGenerator>(
      mesh.World(), std::set<double>{UpperEnergyBound()});
}

Sums NewSums(const BatchGame& game) {
  Sums sums(game.detectors.Count());
  if (game.learn) sums.generator = NewGenerator(game.mesh);
  return sums;
}

// A batch's sums as bytes, and back: what ranks send each other.
void WriteRecord(const Sums& sums, bool learn, qnexample::ByteWriter& out) {
  sums.Write(out);
  if (learn) out.PutBytes(qnexample::GeneratorSums(*sums.generator));
}

Sums ReadRecord(qnexample::ByteReader& in, const BatchGame& game) {
  Sums sums = NewSums(game);
  sums.Read(in);
  if (game.learn) qnexample::AddGeneratorSums(in.GetBytes(), *sums.generator);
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
  qnexample::PlayStreams(engine, streams, first, last,
                         [&] { transport.RunHistory(sums.tally); });
  sums.decisions = transport.Decisions();
  sums.limits = qnexample::SplitLimitCounts::Of(transport.Limit());
  return sums;
}

// The run's engines, one per thread, and the forwarding engine behind
// CLHEP's while they play.
struct Engines {
  explicit Engines(int threads) : engines(static_cast<std::size_t>(threads)) {}
  const QnThreadEngines installed;
  std::vector<qnexample::ThreadEngine> engines;
};

// The histories of a batch: qnexample::kBatchHistories, and in a learning
// run at least as many as the mesh has voxels (in whole thousands), so that
// making and merging each batch's generator, whose cost grows with the
// voxels, stays a small part of the batch's. It depends on the mesh alone,
// not on the threads or ranks.
std::int64_t BatchHistories(const BatchGame& game) {
  const std::int64_t unit = qnexample::kBatchHistories;
  if (!game.learn) return unit;
  return std::max<std::int64_t>(
             1, qnexample::BatchCount(game.mesh.Voxels(), unit)) *
         unit;
}

// Plays the batches [firstBatch, firstBatch + count) of a run (batches of
// `size` histories), none past
// history `last`, and adds their sums to `total` in batch order (under
// ranks, rank 0's total). `progress` hears the run's histories done.
void PlayBatches(const BatchGame& game, Engines& engines,
                 const Streams& streams, const Spread& spread,
                 std::int64_t size, std::int64_t firstBatch, std::int64_t count,
                 std::int64_t last, Sums& total, const Progress& progress) {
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
  qnexample::PlayRankBatches(
      spread.ranks, count, threads,
      [&](std::int64_t k, int thread) { return play(firstBatch + k, thread); },
      [&](const Sums& sums, qnexample::ByteWriter& out) {
        WriteRecord(sums, game.learn, out);
      },
      [&](qnexample::ByteReader& in) { return ReadRecord(in, game); },
      [&](const Sums& sums) { total.Merge(sums); },
      [&](std::int64_t batches) {
        if (progress) progress(done(batches));
      });
}

// The batches of the next round of a timed run (0: the time is spent),
// from the CPU time spent since `start`: this process's, or under ranks
// every rank's, summed by rank 0, which decides for all of them.
std::int64_t NextRound(const Spread& spread, double start, double seconds,
                       std::int64_t played, std::int64_t most) {
  std::vector<double> spent{CpuSeconds() - start};
  if (!spread.ranks || spread.ranks->Size() == 1) {
    return BatchesThatFit(spent[0], seconds, played, most);
  }
  qnexample::SumOverRanks(*spread.ranks, spent);
  std::string round;
  if (spread.ranks->IsRoot()) {
    round = std::to_string(BatchesThatFit(spent[0], seconds, played, most));
  }
  return std::stoll(spread.ranks->Broadcast(round));
}

}  // namespace

std::int64_t BatchesThatFit(double spent, double seconds, std::int64_t played,
                            std::int64_t most) {
  const double left = seconds - spent;
  if (!(left > 0.0)) return 0;
  if (played < 1 || !(spent > 0.0)) return most;
  // The batches the time left holds at the cost per batch so far.
  const double fit = left * static_cast<double>(played) / spent;
  if (!(fit >= 0.5)) return 0;
  const double half = std::round(0.5 * fit);
  if (!(half >= 1.0)) return 1;
  return half >= static_cast<double>(most) ? most
                                           : static_cast<std::int64_t>(half);
}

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
  const std::int64_t size = BatchHistories(game);
  if (budget.seconds > 0.0) {
    // Rounds of batches until the CPU time is spent: how many depends on
    // the machine, so the answer does too. The first round plays a batch
    // per rank, as a batch's cost is not known yet; each later one half as
    // many as the time left holds, up to one per thread and rank.
    const std::int64_t most = static_cast<std::int64_t>(threads) * ranks;
    std::int64_t batches = 0;
    std::int64_t round = ranks;
    while (round > 0) {
      PlayBatches(game, engines, streams, spread, size, batches, round,
                  std::numeric_limits<std::int64_t>::max(), total, progress);
      batches += round;
      round = NextRound(spread, start, budget.seconds, batches, most);
    }
  } else {
    PlayBatches(game, engines, streams, spread, size, 0,
                qnexample::BatchCount(budget.histories, size), budget.histories,
                total, progress);
  }
  if (ranks == 1 || !everyRank) return total;

  // The run's sums go to every rank, which learns the same from them.
  qnexample::ShareFromRoot(
      *spread.ranks,
      [&] {
        qnexample::ByteWriter out;
        WriteRecord(total, game.learn, out);
        return out.Bytes();
      },
      [&](const std::string& received) {
        qnexample::ByteReader in(received);
        total.Read(in);
        if (game.learn) {
          qnexample::AddGeneratorSums(in.GetBytes(), *total.generator);
        }
      });
  return total;
}

}  // namespace voidbench
