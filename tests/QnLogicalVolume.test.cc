/*
 * Checks how logical volumes and the physical volumes placed in them keep track of each other: the
 * daughter list on one side, the mother pointer on the other, and the ancestor query over the
 * links between them. The tree tests share a fixture that builds one small geometry afresh for
 * each test. The others build their own volumes, because they destroy a mother early or attempt
 * placements that would close a loop. Refused placements are read back through a reporter created
 * before them.
 */
#include "QnLogicalVolume.hh"

#include <gtest/gtest.h>

#include <memory>

#include "QnVPhysicalVolume.hh"
#include "support/RecordingReporter.hh"

using qntest::RecordingReporter;

namespace {

// world > shield (two layers > a core in the first), and a volume outside.
class VolumeTreeTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the logical volumes exist before
  // the placements that refer to them and outlive them.
  QnLogicalVolume worldLV{"World"};
  QnLogicalVolume shieldLV{"Shield"};
  QnLogicalVolume layerLV{"Layer"};
  QnLogicalVolume coreLV{"Core"};
  QnLogicalVolume otherLV{"Other"};
  QnVPhysicalVolume world{"World", worldLV};
  QnVPhysicalVolume shield{"Shield", shieldLV, &worldLV};
  // Both layers place the same logical volume under the same name, so only their addresses tell
  // them apart. The core is placed once, in layerLV, and so lies in both.
  QnVPhysicalVolume layer0{"Layer", layerLV, &shieldLV};
  QnVPhysicalVolume layer1{"Layer", layerLV, &shieldLV};
  QnVPhysicalVolume core{"Core", coreLV, &layerLV};
  QnVPhysicalVolume outside{"Outside", otherLV};
};

TEST_F(VolumeTreeTest, DaughtersInOrderOfPlacement) {
  EXPECT_EQ(worldLV.GetName(), "World");
  ASSERT_EQ(shieldLV.GetNoDaughters(), 2u);
  EXPECT_EQ(shieldLV.GetDaughter(0), &layer0);
  EXPECT_EQ(shieldLV.GetDaughter(1), &layer1);
  // An index equal to the number of daughters gives null.
  EXPECT_EQ(shieldLV.GetDaughter(2), nullptr);
  EXPECT_EQ(coreLV.GetNoDaughters(), 0u);

  EXPECT_EQ(shield.GetName(), "Shield");
  EXPECT_EQ(shield.GetLogicalVolume(), &shieldLV);
  EXPECT_EQ(shield.GetMotherLogical(), &worldLV);
  EXPECT_EQ(world.GetMotherLogical(), nullptr);
}

TEST_F(VolumeTreeTest, IsAncestorAtAnyDepth) {
  // The relation is strict: shield is not inside shieldLV, since it is placed in worldLV, while
  // core is inside worldLV by way of shieldLV and layerLV. Null is inside nothing.
  struct {
    const QnLogicalVolume& logical;
    const QnVPhysicalVolume* volume;
    bool expected;
  } const cases[] = {
      {worldLV, &shield, true},   {worldLV, &layer0, true},
      {worldLV, &layer1, true},   {worldLV, &core, true},
      {shieldLV, &core, true},    {layerLV, &core, true},
      {worldLV, &world, false},   {worldLV, &outside, false},
      {shieldLV, &shield, false}, {layerLV, &layer0, false},
      {coreLV, &layer0, false},   {shieldLV, &world, false},
      {worldLV, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.logical.IsAncestor(c.volume), c.expected)
        << c.logical.GetName() << " over "
        << (c.volume != nullptr ? c.volume->GetName() : "null");
  }
}

TEST_F(VolumeTreeTest, DestroyedVolumeLeavesItsMother) {
  auto extra = std::make_unique<QnVPhysicalVolume>("Extra", otherLV, &coreLV);
  const QnVPhysicalVolume* address = extra.get();
  EXPECT_TRUE(worldLV.IsAncestor(address));
  extra.reset();
  EXPECT_EQ(coreLV.GetNoDaughters(), 0u);
  // The address dangles by now, so IsAncestor may compare it but must not read through it.
  EXPECT_FALSE(worldLV.IsAncestor(address));
}

TEST(QnLogicalVolumeTest, DestroyedMotherLeavesItsDaughtersUnplaced) {
  // Declared first so that it outlives `placed`, which refers to it to the end.
  QnLogicalVolume inner("Inner");
  auto mother = std::make_unique<QnLogicalVolume>("Mother");
  QnVPhysicalVolume placed("Placed", inner, mother.get());
  EXPECT_EQ(placed.GetMotherLogical(), mother.get());
  mother.reset();
  EXPECT_EQ(placed.GetMotherLogical(), nullptr);
}  // destroying `placed` now touches no freed mother

TEST(QnVPhysicalVolumeTest, PlacementThatContainsItselfIsRefused) {
  RecordingReporter reporter;
  QnLogicalVolume a("A");
  QnLogicalVolume b("B");
  QnLogicalVolume c("C");
  QnVPhysicalVolume bInA("BinA", b, &a);
  QnVPhysicalVolume cInB("CinB", c, &b);

  QnVPhysicalVolume aInA("AinA", a, &a);  // directly
  QnVPhysicalVolume aInC("AinC", a, &c);  // two levels down
  QnVPhysicalVolume bInC("BinC", b, &c);  // one level down
  for (const QnVPhysicalVolume* refused : {&aInA, &aInC, &bInC}) {
    EXPECT_EQ(refused->GetMotherLogical(), nullptr) << refused->GetName();
  }
  // Only bInA counts here. A refused placement must not enter the list of the mother it asked for.
  EXPECT_EQ(a.GetNoDaughters(), 1u);
  EXPECT_EQ(c.GetNoDaughters(), 0u);

  ASSERT_EQ(reporter.Reports().size(), 3u);
  const qntest::Report& first = reporter.Reports()[0];
  EXPECT_EQ(first.origin, "QnVPhysicalVolume::QnVPhysicalVolume()");
  EXPECT_EQ(first.code, "GeomVol0001");
  EXPECT_EQ(first.severity, QnFatalArgumentError);
  EXPECT_EQ(first.description,
            "Placement of volume \"AinA\" refused: its logical volume \"A\" "
            "would contain itself.");

  // The tree is still finite: every query ends.
  EXPECT_TRUE(a.IsAncestor(&cInB));
  // Had aInC been accepted, C would hold A and with it bInA, and this would be true.
  EXPECT_FALSE(c.IsAncestor(&bInA));

  // A second placement of the same logical volume elsewhere is no loop.
  QnLogicalVolume d("D");
  QnVPhysicalVolume cInD("CinD", c, &d);
  EXPECT_EQ(cInD.GetMotherLogical(), &d);
  EXPECT_EQ(reporter.Reports().size(), 3u);
}

TEST(QnVPhysicalVolumeTest, ThrowingReporterLeavesNothingPlaced) {
  RecordingReporter reporter;
  reporter.ThrowAlways();
  QnLogicalVolume a("A");
  // No destructor runs for an object whose constructor throws, so an entry already made in the
  // mother's list would stay behind and dangle.
  EXPECT_THROW(QnVPhysicalVolume("AinA", a, &a), qntest::ReporterThrow);
  EXPECT_EQ(a.GetNoDaughters(), 0u);
}

}  // namespace
