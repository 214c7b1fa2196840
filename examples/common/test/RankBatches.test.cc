/*
 * Plays numbered batches through PlayRankBatches with a null first argument, on one and on three
 * threads, and records what each callback hears. The lists filled by the merge and `done`
 * callbacks are compared with the plain batch order, while a counter shows that neither record
 * callback ran.
 */
#include "RankBatches.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Bytes.hh"

namespace {

// The default of -1 is no batch number, so sums that no play filled would show up in the merged
// list.
struct BatchSums {
  std::int64_t batch = -1;
};

// The parameter is the number of threads.
class RankBatchesOn : public ::testing::TestWithParam<int> {};

// One process: the batches' sums are merged in batch order and `done` hears
// each batch; no record is made.
TEST_P(RankBatchesOn, OneProcessMergesInBatchOrderWithoutRecords) {
  const int threads = GetParam();
  // No batch at all, fewer batches than threads, and counts that three threads cannot share
  // evenly.
  for (const std::int64_t batches : {0, 1, 7, 40}) {
    std::vector<std::int64_t> merged;
    std::vector<std::int64_t> done;
    int records = 0;
    qnexample::PlayRankBatches(
        nullptr, batches, threads,
        [](std::int64_t batch, int) { return BatchSums{batch}; },
        [&](const BatchSums&, qnexample::ByteWriter&) { ++records; },
        [&](qnexample::ByteReader&) {
          ++records;
          return BatchSums{};
        },
        [&](const BatchSums& sums) { merged.push_back(sums.batch); },
        [&](std::int64_t batchesDone) { done.push_back(batchesDone); });
    std::vector<std::int64_t> expected;
    std::vector<std::int64_t> expectedDone;
    for (std::int64_t b = 0; b < batches; ++b) {
      expected.push_back(b);
      // `done` hears how many batches are finished, not an index: after batch 0 it hears 1.
      expectedDone.push_back(b + 1);
    }
    EXPECT_EQ(merged, expected) << batches << " on " << threads;
    EXPECT_EQ(done, expectedDone) << batches << " on " << threads;
    EXPECT_EQ(records, 0);
  }
}

TEST_P(RankBatchesOn, APlayThatThrowsEndsTheCall) {
  EXPECT_THROW(qnexample::PlayRankBatches(
                   nullptr, 10, GetParam(),
                   [](std::int64_t batch, int) {
                     // Thrown midway through the ten batches, and possibly on a worker thread, yet
                     // it must reach the caller with its type.
                     if (batch == 4) throw std::runtime_error("batch 4");
                     return BatchSums{batch};
                   },
                   [](const BatchSums&, qnexample::ByteWriter&) {},
                   [](qnexample::ByteReader&) { return BatchSums{}; },
                   [](const BatchSums&) {}, [](std::int64_t) {}),
               std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Threads, RankBatchesOn, ::testing::Values(1, 3));

}  // namespace
