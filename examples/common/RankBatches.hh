#ifndef QNEXAMPLE_RANKBATCHES_HH
#define QNEXAMPLE_RANKBATCHES_HH

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Batches.hh"
#include "Bytes.hh"
#include "Ranks.hh"

namespace qnexample {

// The batches each rank plays between two exchanges of their sums: the
// bytes of a learning batch on a mesh of thousands of voxels are most of a
// megabyte, and rank 0 holds those of an exchange all at once.
inline constexpr std::int64_t kExchangeBatches = 16;

// Plays batches 0 .. batches - 1 on `threads` threads of every rank and
// hands each batch's sums to `merge` on rank 0, in batch order: the totals
// are then the same, bit for bit, for any number of threads and ranks.
// Without ranks (null, or one) this is PlayBatches with `merge` as its fold.
//
// Under R ranks the batches go in exchanges of kExchangeBatches per rank:
// in each, rank r plays the r-th batch of the exchange and every R-th after
// it; `write(sums, out)` makes each batch's record on the thread that
// played it; rank 0 gathers the records, reads each back with `read(in)`
// (which returns the sums) on its threads and merges them in batch order.
// The other ranks merge nothing. A rank that fails makes every rank throw
// (Ranks::Together).
//
// `play(batch, thread)` returns a batch's sums (as for PlayBatches);
// `merge(sums)` runs under PlayBatches' fold lock; `done(batches)`, on rank
// 0 alone, hears how many batches are done as they go.
template <class Play, class Write, class Read, class Merge, class Done>
void PlayRankBatches(Ranks* ranks, std::int64_t batches, int threads, Play play,
                     Write write, Read read, Merge merge, Done done) {
  using Sums = decltype(play(std::int64_t{0}, 0));
  const int size = ranks ? ranks->Size() : 1;
  if (size == 1) {
    PlayBatches(batches, threads, play,
                [&](std::int64_t batch, const Sums& sums) {
                  merge(sums);
                  done(batch + 1);
                });
    return;
  }

  Ranks& world = *ranks;
  const int rank = world.Rank();
  const std::int64_t exchange = kExchangeBatches * size;
  for (std::int64_t from = 0; from < batches; from += exchange) {
    const std::int64_t n = std::min(exchange, batches - from);
    const std::int64_t mine = n > rank ? (n - rank + size - 1) / size : 0;
    ByteWriter bytes;
    world.Together([&] {
      PlayBatches(
          mine, threads,
          [&](std::int64_t local, int thread) {
            ByteWriter record;
            write(play(from + rank + local * size, thread), record);
            return record.Bytes();
          },
          [&](std::int64_t local, const std::string& record) {
            bytes.PutBytes(record);
            if (world.IsRoot()) done(from + std::min((local + 1) * size, n));
          });
    });
    const std::vector<std::string> all = world.Gather(bytes.Bytes());
    world.Together([&] {
      if (!world.IsRoot()) return;
      std::vector<ByteReader> readers;
      readers.reserve(all.size());
      for (const std::string& rankBytes : all) readers.emplace_back(rankBytes);
      std::vector<std::string> records;
      records.reserve(static_cast<std::size_t>(n));
      for (std::int64_t k = 0; k < n; ++k) {
        records.push_back(
            readers[static_cast<std::size_t>(k % size)].GetBytes());
      }
      PlayBatches(
          n, threads,
          [&](std::int64_t k, int) {
            ByteReader in(records[static_cast<std::size_t>(k)]);
            return read(in);
          },
          [&](std::int64_t, const Sums& sums) { merge(sums); });
      done(from + n);
    });
  }
}

}  // namespace qnexample

#endif
