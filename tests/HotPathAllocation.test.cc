// The decisions and lookups made at every boundary crossing allocate nothing.
#include <gtest/gtest.h>

#include "QnImportanceAlgorithm.hh"
#include "support/AllocationCounter.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::AllocationCounter;
using qntest::EngineScope;
using qntest::ScriptedEngine;

namespace {

TEST(HotPathAllocationTest, CounterSeesAllocations) {
  ASSERT_TRUE(qntest::AllocationCountingActive());
  const AllocationCounter counter;
  { const std::string longText(100, 'x'); }
  EXPECT_EQ(counter.Count(), 1u);
}

TEST(HotPathAllocationTest, ImportanceDecisionsAllocateNothing) {
  ScriptedEngine engine;
  EngineScope scope{engine};
  const QnImportanceAlgorithm algorithm;
  engine.Queue({0.3, 0.3, 0.7, 0.7});  // queued before counting

  const AllocationCounter counter;
  QnNsplit_Weight sum{};
  sum.fN += algorithm.Calculate(1, 2, 1).fN;    // split, no draw
  sum.fN += algorithm.Calculate(2, 5, 1).fN;    // split with a draw
  sum.fN += algorithm.Calculate(3, 1.5, 1).fN;  // roulette
  sum.fN += algorithm.Calculate(3, 3, 1).fN;    // equal
  sum.fN += algorithm.Calculate(1, 0, 1).fN;    // no importance
  sum.fN += algorithm.Calculate(2, 3, 1).fN;
  sum.fN += algorithm.Calculate(4, 1, 1).fN;
  EXPECT_EQ(counter.Count(), 0u);
  EXPECT_EQ(engine.Draws(), 4u);
  EXPECT_EQ(sum.fN, 2 + 3 + 0 + 1 + 0 + 1 + 0);
}

}  // namespace
