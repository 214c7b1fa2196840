// How many batches the next round of a timed run plays: half as many as
// the CPU time left holds at the cost per batch so far, so that a round of
// many threads does not overrun a small budget.

#include <gtest/gtest.h>

#include <cstdint>

#include "HistoryBatches.hh"

namespace voidbench {
namespace {

struct RoundCase {
  const char* name;
  double spent;
  double seconds;
  std::int64_t played;
  std::int64_t most;
  std::int64_t round;
};

const RoundCase kRounds[] = {
    {"no cost known yet", 0.0, 10.0, 0, 15, 15},
    {"time spent", 10.0, 10.0, 4, 15, 0},
    {"time overrun", 12.5, 10.0, 4, 15, 0},
    {"half of the four batches of 2 s the time holds", 2.0, 10.0, 1, 15, 2},
    {"half, rounded to the nearest", 3.0, 10.0, 2, 15, 2},
    {"more room than threads", 0.5, 100.0, 1, 15, 15},
    {"one batch where the time holds one or two", 6.0, 10.0, 1, 15, 1},
    {"one batch where it holds half of one", 6.0, 9.0, 1, 15, 1},
    {"stop short rather than overrun by more", 9.4, 10.0, 1, 15, 0},
    {"one thread", 1.0, 120.0, 7, 1, 1},
};

TEST(HistoryBatches, ATimedRoundPlaysTheBatchesThatFitTheTimeLeft) {
  for (const RoundCase& c : kRounds) {
    EXPECT_EQ(BatchesThatFit(c.spent, c.seconds, c.played, c.most), c.round)
        << c.name;
  }
}

}  // namespace
}  // namespace voidbench
