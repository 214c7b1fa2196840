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
  // Seeded like the wrapped engine, it predicts the fallback's numbers without drawing from that
  // engine.
  CLHEP::MTwistEngine twin(7);
  ScriptedEngine engine(real);
  engine.Queue({0.25, 0.75});
  EXPECT_EQ(engine.flat(), 0.25);
  EXPECT_EQ(engine.flat(), 0.75);
  EXPECT_EQ(engine.flat(), twin.flat());
  double rest[3];
  engine.flatArray(3, rest);
  for (const double deviate : rest) EXPECT_EQ(deviate, twin.flat());
  // Two queued deviates, one from the fallback and three through flatArray, which counts each
  // number and not the call.
  EXPECT_EQ(engine.Draws(), 6u);
  EXPECT_EQ(engine.Pending(), 0u);
  EXPECT_EQ(engine.name(), real.name());
}

TEST(ScriptedEngine, GivesTheQueueThenTheFedSourceAndKeepsTheLastDeviate) {
  CLHEP::MTwistEngine real(7);
  ScriptedEngine engine(real);
  double next = 0.125;
  // Doubles before returning, so the source gives 0.25 and then 0.5. It is set before the queue is
  // filled, yet the queued 0.0625 has to come first.
  engine.Feed([&next] { return next *= 2; });
  engine.Queue(0.0625);
  // The value before any draw.
  EXPECT_EQ(engine.LastDeviate(), 0.5);
  for (const double expected : {0.0625, 0.25, 0.5}) {
    EXPECT_EQ(engine.flat(), expected);
    EXPECT_EQ(engine.LastDeviate(), expected);
  }
  EXPECT_EQ(engine.Draws(), 3u);
  engine.ResetDraws();
  engine.Feed(nullptr);
  // A new twin starts at the seed's first number, so the match below also proves that the queue
  // and the source took nothing from the real engine.
  CLHEP::MTwistEngine twin(7);
  EXPECT_EQ(engine.flat(), twin.flat());
  EXPECT_EQ(engine.Draws(), 1u);
}

TEST(RecordingReporter, RunsItsActionFirstButNotForTheReportsItMakes) {
  RecordingReporter reporter;
  int runs = 0;
  reporter.During([&runs] {
    ++runs;
    // Made while the action runs. If this report started the action again, the recursion would not
    // end.
    QnException("Action()", "Code1", QnWarning, "inside");
  });
  QnException("Origin()", "Code2", QnWarning, "outside");
  EXPECT_EQ(runs, 1);
  // The action runs before the outer report is stored, hence "inside" first although "outside" was
  // raised first.
  EXPECT_EQ(reporter.Descriptions(),
            (std::vector<std::string>{"inside", "outside"}));
  reporter.During(nullptr);
  QnException("Origin()", "Code3", QnWarning, "plain");
  EXPECT_EQ(runs, 1);
  // Removing the action keeps the earlier records: inside, outside and plain.
  EXPECT_EQ(reporter.Reports().size(), 3u);
}

TEST(RecordingReporter, RecordsAndPutsThePreviousHandlerBack) {
  RecordingReporter outer;
  {
    RecordingReporter inner;
    QnException("Origin()", "Code1", QnWarning, "inner");
    // ASSERT stops the test here, so the index below is not used on an empty list.
    ASSERT_EQ(inner.Reports().size(), 1u);
    EXPECT_EQ(inner.Reports()[0],
              (Report{"Origin()", "Code1", QnWarning, "inner"}));
  }
  QnException("Origin()", "Code2", QnFatalError, "outer");
  // Only one entry: the inner recorder did not pass its report on. Reaching this line also shows
  // that a recorded fatal error does not end the program.
  EXPECT_EQ(outer.Descriptions(), std::vector<std::string>{"outer"});
}

TEST(TestWorld, PlacesEveryVolumeInTheWorldButOutside) {
  const TestWorld world;
  const QnLogicalVolume& top = *world.World().GetLogicalVolume();
  // Four named volumes plus three layers; layers count from 0, so the last is replica 2.
  EXPECT_EQ(world.Cells(3).size(), 7u);
  EXPECT_EQ(world.Cells(3).back().GetReplicaNumber(), 2);
  for (const QnVPhysicalVolume* volume :
       {&world.Shield(), &world.Core(), &world.Pin(), &world.Slab()}) {
    EXPECT_TRUE(top.IsAncestor(volume)) << volume->GetName();
  }
  EXPECT_FALSE(top.IsAncestor(&world.Outside()));
  EXPECT_EQ(world.Pin().GetMotherLogical(), world.Core().GetLogicalVolume());
}

TEST(TestWorld, AddsVolumesOfTheirOwnOrOfAnotherKind) {
  TestWorld world;
  const QnVPhysicalVolume& twin =
      world.Add("Shield", &world.World(), &world.Shield());
  const QnVPhysicalVolume& far = world.Add("Far", &world.Outside());
  const QnVPhysicalVolume& loose = world.Add("Loose");
  EXPECT_EQ(twin.GetLogicalVolume(), world.Shield().GetLogicalVolume());
  EXPECT_EQ(twin.GetMotherLogical(), world.World().GetLogicalVolume());
  EXPECT_EQ(far.GetLogicalVolume()->GetName(), "Far");
  EXPECT_EQ(far.GetMotherLogical(), world.Outside().GetLogicalVolume());
  EXPECT_EQ(loose.GetMotherLogical(), nullptr);
  // Taken as a base so that the check below covers just the two questions in between, whatever was
  // asked before.
  const std::size_t before = world.WorldLogical().Calls();
  EXPECT_TRUE(world.World().GetLogicalVolume()->IsAncestor(&twin));
  EXPECT_FALSE(world.World().GetLogicalVolume()->IsAncestor(&far));
  EXPECT_EQ(world.WorldLogical().Calls(), before + 2);
  EXPECT_EQ(world.WorldLogical().LastAsked(), &far);
}

}  // namespace
}  // namespace qntest
