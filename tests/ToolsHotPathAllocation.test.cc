// The tools library's calls at every decision allocate nothing.
#include <gtest/gtest.h>

#include <climits>

#include "QnSplitLimit.hh"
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

}  // namespace
