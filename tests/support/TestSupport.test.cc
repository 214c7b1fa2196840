// The test support library's own promises, on which every test leans.
#include <CLHEP/Random/MTwistEngine.h>
#include <gtest/gtest.h>

#include <string>

#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"
#include "support/TestWorld.hh"

namespace qntest {
namespace {

TEST(ScriptedEngine, GivesTheQueueThenTheFallbackCountingEveryDraw) {
  CLHEP::MTwistEngine real(7);
  CLHEP::MTwistEngine twin(7);
  ScriptedEngine engine(real);
  engine.Queue({0.25, 0.75});
  EXPECT_EQ(engine.flat(), 0.25);
  EXPECT_EQ(engine.flat(), 0.75);
  EXPECT_EQ(engine.flat(), twin.flat());
  double rest[3];
  engine.flatArray(3, rest);
  for (const double deviate : rest) EXPECT_EQ(deviate, twin.flat());
  EXPECT_EQ(engine.Draws(), 6u);
  EXPECT_EQ(engine.Pending(), 0u);
  EXPECT_EQ(engine.name(), real.name());
}

TEST(RecordingReporter, RecordsAndPutsThePreviousHandlerBack) {
  RecordingReporter outer;
  {
    RecordingReporter inner;
    QnException("Origin()", "Code1", QnWarning, "inner");
    ASSERT_EQ(inner.Reports().size(), 1u);
    EXPECT_EQ(inner.Reports()[0],
              (Report{"Origin()", "Code1", QnWarning, "inner"}));
  }
  QnException("Origin()", "Code2", QnFatalError, "outer");
  EXPECT_EQ(outer.Descriptions(), std::vector<std::string>{"outer"});
}

TEST(TestWorld, PlacesEveryVolumeInTheWorldButOutside) {
  const TestWorld world;
  const QnLogicalVolume& top = *world.World().GetLogicalVolume();
  EXPECT_EQ(world.Cells(3).size(), 7u);
  EXPECT_EQ(world.Cells(3).back().GetReplicaNumber(), 2);
  for (const QnVPhysicalVolume* volume :
       {&world.Shield(), &world.Core(), &world.Pin(), &world.Slab()}) {
    EXPECT_TRUE(top.IsAncestor(volume)) << volume->GetName();
  }
  EXPECT_FALSE(top.IsAncestor(&world.Outside()));
  EXPECT_EQ(world.Pin().GetMotherLogical(), world.Core().GetLogicalVolume());
}

}  // namespace
}  // namespace qntest
