// The decisions and lookups made at every boundary crossing allocate nothing.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "QnIStore.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"
#include "support/AllocationCounter.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"
#include "support/TestWorld.hh"

using qntest::AllocationCounter;
using qntest::EngineScope;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::ScriptedEngine;
using qntest::TestWorld;

namespace {

// Guards the other tests: a counter that saw nothing would let their zero counts pass. A string of
// 100 characters is too long for the in-object buffer of the common libraries, so it takes one
// allocation.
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
  // The draws go, in order, to the importance ratios 2.5, 0.5, 1.5 and 0.25. The ratios 2 and 1
  // and the importance of zero use none.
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
  // The terms stand in call order: 2.5 with a draw of 0.3 gives 3, while 1.5 with 0.7 gives 1;
  // both roulettes kill.
  EXPECT_EQ(sum.fN, 2 + 3 + 0 + 1 + 0 + 1 + 0);
}

TEST(HotPathAllocationTest, WeightWindowDecisionsAllocateNothing) {
  ScriptedEngine engine;
  EngineScope scope{engine};
  // With a lower weight of 1 the window reaches up to 4, a roulette survivor is aimed at weight 2,
  // and the survival probability does not fall below 1/4.
  const QnWeightWindowAlgorithm algorithm(4, 2, 4);
  engine.Queue({0.1, 0.9, 0.1});  // queued before counting

  const AllocationCounter counter;
  int sum = 0;
  // 9/4 is 2.25, rounded up to 3 copies; 8/4 is exactly 2 and stays 2.
  sum += algorithm.Calculate(9, 1).fN;     // split
  sum += algorithm.Calculate(8, 1).fN;     // split, whole ratio
  sum += algorithm.Calculate(2, 1).fN;     // pass
  // The survival probability is 0.75/2 = 0.375, so the draw 0.1 survives here and the draw 0.9
  // kills in the next call.
  sum += algorithm.Calculate(0.75, 1).fN;  // roulette, survives
  sum += algorithm.Calculate(0.75, 1).fN;  // roulette, killed
  // 0.1/2 = 0.05 is raised to the floor of 0.25. The draw 0.1 lies between the two, so the
  // particle survives only thanks to the floor.
  sum += algorithm.Calculate(0.1, 1).fN;   // roulette at the floor
  sum += algorithm.Calculate(5, 0).fN;     // no window
  sum += algorithm.Calculate(5, -1).fN;    // no window
  // The ratio overflows to infinity and the count is capped at INT_MAX. It is kept out of the sum,
  // which would overflow.
  const int clamped = algorithm.Calculate(1e300, 1e-300).fN;
  EXPECT_EQ(counter.Count(), 0u);
  EXPECT_EQ(engine.Draws(), 3u);
  EXPECT_EQ(sum, 3 + 2 + 1 + 1 + 0 + 1 + 1 + 1);
  EXPECT_EQ(clamped, INT_MAX);
}

TEST(HotPathAllocationTest, LowerWeightLookupsAllocateNothing) {
  const TestWorld volumes;
  const QnVPhysicalVolume& world = volumes.World();
  const QnVPhysicalVolume& shield = volumes.Shield();
  const QnGeometryCell first{shield, 0};
  const QnGeometryCell second{shield, 1};
  const QnGeometryCell own{world, 0};
  RecordingReporter reporter;
  QnWeightWindowStore store{world};
  // Filling the store allocates map nodes, so it is done before the counter starts.
  store.SetGeneralUpperEnergyBounds({1, 10, 100});
  store.AddLowerWeights(first, {0.5, 0.2, 0.1});
  store.AddLowerWeights(second, {0.4, 0.3, 0.2});
  store.AddUpperEboundLowerWeightPairs(own, {{2, 0.125}});
  const QnVWeightWindowStore& base = store;

  const AllocationCounter counter;
  double sum = 0;
  sum += store.GetLowerWeight(first, 0.5);   // searched
  sum += store.GetLowerWeight(first, 50);    // cached position
  sum += store.GetLowerWeight(second, 5);    // another cell
  sum += store.GetLowerWeight(own, 1);       // bands of its own
  sum += base.GetLowerWeight(first, 10);     // through the interface
  const bool known = store.IsKnown(second);  // asks the world
  EXPECT_EQ(counter.Count(), 0u);
  EXPECT_TRUE(reporter.Reports().empty());
  // The last term is 0.1 and not 0.2, since an energy equal to the bound 10 belongs to the band
  // above it.
  EXPECT_DOUBLE_EQ(sum, 0.5 + 0.1 + 0.3 + 0.125 + 0.1);
  EXPECT_TRUE(known);
}

TEST(HotPathAllocationTest, ImportanceLookupsAllocateNothing) {
  RecordingReporter reporter;
  TestWorld volumes;
  const QnVPhysicalVolume& world = volumes.World();
  const QnVPhysicalVolume& shield = volumes.Shield();
  const QnVPhysicalVolume& layer0 = volumes.Add("Layer", &shield);
  const QnVPhysicalVolume& layer1 = volumes.Add("Layer", &shield, &layer0);
  const QnVPhysicalVolume& outside = volumes.Outside();
  QnIStore store(world);
  const QnGeometryCell registered[] = {
      {world, 0}, {shield, 0}, {layer0, 0}, {layer1, 3}, {layer1, -3}};
  double importance = 1;
  for (const QnGeometryCell& cell : registered) {
    store.AddImportanceGeometryCell(importance, cell);
    importance *= 2;
  }
  // Two unregistered replicas of volumes inside the world, then a volume outside it, so that
  // IsKnown is refused for both reasons.
  const QnGeometryCell unknown[] = {{world, 1}, {layer0, 1}, {outside, 0}};
  const QnVIStore& base = store;

  const AllocationCounter counter;
  double sum = 0;
  int known = 0;
  // The second round starts from the position the first one left behind.
  for (int round = 0; round < 2; ++round) {
    for (const QnGeometryCell& cell : registered) {
      sum += base.GetImportance(cell);
      sum += store.GetImportance(cell);  // the cached position
      sum += store.GetImportance(cell.GetPhysicalVolume(),
                                 cell.GetReplicaNumber());
      known += base.IsKnown(cell) ? 1 : 0;
    }
    for (const QnGeometryCell& cell : unknown) {
      known += store.IsKnown(cell) ? 1 : 0;
    }
  }
  // Read before the expectations, which may allocate on their own account.
  const std::size_t allocations = counter.Count();

  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  // Five powers of two sum to 31; three lookups in two rounds make 186, exact in a double.
  EXPECT_EQ(sum, 2 * 3 * (1 + 2 + 4 + 8 + 16));
  EXPECT_EQ(known, 2 * 5);
}

}  // namespace
