/*
 * Checks how histories are divided into batches and how PlayBatches runs them on 1, 3 and 8
 * threads. Batches are played concurrently, while their results are folded in batch order. The
 * folds here fill plain vectors without a lock, so they rely on fold calls not overlapping.
 */
#include "Batches.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qnexample::BatchCount;
using qnexample::PlayBatches;

TEST(BatchCount, EveryBatchFullButTheLast) {
  // No histories, or a negative number, give no batches; 11 in tens give 2, the second holding one
  // history.
  const struct {
    std::int64_t histories, size, batches;
  } cases[] = {{0, 10, 0},  {-1, 10, 0}, {1, 10, 1},           {10, 10, 1},
               {11, 10, 2}, {7, 1, 7},   {1000000, 1000, 1000}};
  for (const auto& c : cases) {
    EXPECT_EQ(BatchCount(c.histories, c.size), c.batches)
        << c.histories << " in " << c.size;
  }
}

class PlayBatchesOn : public ::testing::TestWithParam<int> {};

// Batches finish in any order; the fold sees them in batch order, once
// each, and each thread number plays one batch at a time.
TEST_P(PlayBatchesOn, FoldsInBatchOrder) {
  const int threads = GetParam();
  constexpr std::int64_t kBatches = 200;
  // One slot per thread number: it reads 0 on entry unless another call with the same number is
  // still playing.
  std::vector<int> busy(static_cast<std::size_t>(threads), 0);
  std::vector<std::int64_t> order;
  std::vector<std::int64_t> values;
  PlayBatches(
      kBatches, threads,
      [&busy](std::int64_t batch, int thread) {
        EXPECT_EQ(busy[thread]++, 0);
        // Gives up the processor in batches 0, 7, 14 and so on, to make finishing out of order
        // more likely.
        if (batch % 7 == 0) std::this_thread::yield();
        --busy[thread];
        return batch * batch;
      },
      [&](std::int64_t batch, std::int64_t value) {
        order.push_back(batch);
        values.push_back(value);
      });
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kBatches));
  for (std::int64_t b = 0; b < kBatches; ++b) {
    EXPECT_EQ(order[b], b);
    EXPECT_EQ(values[b], b * b);
  }
}

TEST_P(PlayBatchesOn, AThrowStopsTheRunAndIsThrownAgain) {
  std::vector<std::int64_t> folded;
  EXPECT_THROW(PlayBatches(
                   100, GetParam(),
                   [](std::int64_t batch, int) {
                     if (batch == 30) throw std::runtime_error("batch 30");
                     return batch;
                   },
                   [&folded](std::int64_t batch, std::int64_t) {
                     folded.push_back(batch);
                   }),
               std::runtime_error);
  // How many batches were folded depends on timing, but they run unbroken from 0. Batch 30 never
  // gives a value, so at most the 30 batches 0 to 29 are folded.
  for (std::size_t i = 0; i < folded.size(); ++i) {
    EXPECT_EQ(folded[i], static_cast<std::int64_t>(i));
  }
  EXPECT_LE(folded.size(), 30u);
}

TEST_P(PlayBatchesOn, MoreThreadsThanBatches) {
  std::vector<std::int64_t> folded;
  PlayBatches(
      2, GetParam(), [](std::int64_t batch, int) { return batch; },
      [&folded](std::int64_t batch, std::int64_t) { folded.push_back(batch); });
  EXPECT_EQ(folded, (std::vector<std::int64_t>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Threads, PlayBatchesOn, ::testing::Values(1, 3, 8));

}  // namespace
