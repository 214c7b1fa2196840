// The tools library's calls at every decision allocate nothing.
#include <CLHEP/Random/Random.h>
#include <gtest/gtest.h>

#include <climits>

#include "QnHistoryEngine.hh"
#include "QnSplitLimit.hh"
#include "QnThreadEngines.hh"
#include "QnWeightAudit.hh"
#include "support/AllocationCounter.hh"

using qntest::AllocationCounter;

namespace {

TEST(ToolsHotPathAllocationTest, SplitLimitAndAuditAllocateNothing) {
  ASSERT_TRUE(qntest::AllocationCountingActive());
  QnSplitLimit limit(4, 6);
  QnWeightAudit audit;
  const QnNsplit_Weight decisions[] = {
      {0, 0.0},  // kill
      {1, 1.0},  // pass
      {3, 1.0},  // split
      {9, 1.0},  // capped
      {4, 1.0},  // refused
      {INT_MAX, 1e-9},
  };

  const AllocationCounter counter;
  int particles = 0;
  for (int history = 0; history < 2; ++history) {
    limit.BeginHistory();
    for (const QnNsplit_Weight& decision : decisions) {
      const QnNsplit_Weight nw = limit.Apply(decision);
      audit.Record(1.0, nw);
      particles += nw.fN;
    }
  }
  const double z = audit.GetZScore();
  EXPECT_EQ(counter.Count(), 0u);
  EXPECT_EQ(particles, 2 * (0 + 1 + 3 + 4 + 1 + 1));
  EXPECT_EQ(audit.GetDecisions(), 12);
  EXPECT_EQ(limit.GetRefusedDecisions(), 4);
  EXPECT_NE(z, 0.0);
}

// A new history's stream and its draws, as the library makes them through
// the process-wide engine and by arrays, across many batches of blocks.
TEST(ToolsHotPathAllocationTest,
     HistoryStreamsThroughThreadEnginesAllocateNothing) {
  ASSERT_TRUE(qntest::AllocationCountingActive());
  const QnThreadEngines engines;
  QnHistoryEngine engine;
  QnThreadEngines::SetThreadEngine(&engine);
  double array[50] = {};

  const AllocationCounter counter;
  double sum = 0.;
  for (std::uint64_t history = 0; history < 20; ++history) {
    engine.SetHistory(2024, history);
    for (int i = 0; i < 100; ++i)
      sum += CLHEP::HepRandom::getTheEngine()->flat();
    CLHEP::HepRandom::getTheEngine()->flatArray(50, array);
    sum += array[49];
  }
  EXPECT_EQ(counter.Count(), 0u);
  QnThreadEngines::SetThreadEngine(nullptr);
  EXPECT_GT(sum, 0.);
}

}  // namespace
