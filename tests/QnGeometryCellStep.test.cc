/*
 * Checks a record of one step between two geometry cells: the cell before, the cell after and a
 * flag for crossing a boundary. The tests cover what a new record holds, that it owns copies of
 * its cells, that setters and copies touch the right fields, and the exact line it prints.
 * ExpectCell compares a cell by volume address and replica number, while Printed yields the text
 * under either setting of boolalpha.
 */
#include "QnGeometryCellStep.hh"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "QnVPhysicalVolume.hh"
#include "support/CapturedStream.hh"
#include "support/TestWorld.hh"

using qntest::CapturedStream;

namespace {

static_assert(!std::is_default_constructible_v<QnGeometryCellStep>);
static_assert(std::is_copy_constructible_v<QnGeometryCellStep>);
static_assert(std::is_copy_assignable_v<QnGeometryCellStep>);
static_assert(!std::is_polymorphic_v<QnGeometryCellStep>);

// The flag is set on a fresh stream before the step is written, so one call cannot influence the
// format of the next.
std::string Printed(const QnGeometryCellStep& step, bool boolalpha = false) {
  std::ostringstream out;
  if (boolalpha) out << std::boolalpha;
  out << step;
  return out.str();
}

void ExpectCell(const QnGeometryCell& cell, const QnVPhysicalVolume& volume,
                int replica) {
  EXPECT_EQ(&cell.GetPhysicalVolume(), &volume);
  EXPECT_EQ(cell.GetReplicaNumber(), replica);
}

class GeometryCellStepTest : public ::testing::Test {
 protected:
  const qntest::TestWorld world;
  const QnVPhysicalVolume& shield = world.Shield();
  const QnVPhysicalVolume& core = world.Core();
  // The cells refer to volumes obtained from world, so world, shield and core have to be declared
  // before them.
  const QnGeometryCell pre{shield, 2};
  const QnGeometryCell post{core, -1};

  const std::string preText = "Volume name = Shield, Replica number = 2";
  const std::string postText = "Volume name = Core, Replica number = -1";
};

TEST_F(GeometryCellStepTest, NewRecordHoldsBothCellsAndNoCrossing) {
  const QnGeometryCellStep step(pre, post);
  ExpectCell(step.GetPreGeometryCell(), shield, 2);
  ExpectCell(step.GetPostGeometryCell(), core, -1);
  // The two cells lie in different volumes, yet the flag is false: the constructor does not work
  // it out from the cells, and a caller has to set it.
  EXPECT_FALSE(step.GetCrossBoundary());
}

TEST_F(GeometryCellStepTest, PrintsOneLineWithTheFlagAsTheStreamWritesBools) {
  QnGeometryCellStep step(pre, post);
  // The spaces before the colons are part of the expected text and differ from label to label, so
  // they must match exactly.
  const std::string cells = "PreGeometryCell : " + preText +
                            " PostGeometryCell: " + postText +
                            " CrossBoundary   : ";
  // The record ends its own line, unlike a cell, which prints no line end.
  EXPECT_EQ(Printed(step), cells + "0\n");
  EXPECT_EQ(Printed(step, true), cells + "false\n");

  step.SetCrossBoundary(true);
  EXPECT_EQ(Printed(step), cells + "1\n");
  EXPECT_EQ(Printed(step, true), cells + "true\n");
}

TEST_F(GeometryCellStepTest, SameCellTwicePrintsItTwice) {
  const QnGeometryCellStep step(pre, pre);
  EXPECT_EQ(Printed(step), "PreGeometryCell : " + preText +
                               " PostGeometryCell: " + preText +
                               " CrossBoundary   : 0\n");
}

TEST_F(GeometryCellStepTest, TwoRecordsGiveTwoLinesAndNoFlush) {
  std::ostringstream target;
  CapturedStream captured(target);
  // The cells are swapped against the first record, so the two lines differ in every field and a
  // mixed-up order would show.
  QnGeometryCellStep crossing(post, pre);
  crossing.SetCrossBoundary(true);
  std::ostream& returned = target << QnGeometryCellStep(pre, post) << crossing;
  EXPECT_EQ(&returned, &target);
  EXPECT_EQ(captured.Text(),
            "PreGeometryCell : " + preText + " PostGeometryCell: " + postText +
                " CrossBoundary   : 0\n" + "PreGeometryCell : " + postText +
                " PostGeometryCell: " + preText + " CrossBoundary   : 1\n");
  // The line end must be a plain newline character, as std::endl would flush the stream once per
  // record.
  EXPECT_TRUE(captured.Flushes().empty());
}

TEST_F(GeometryCellStepTest, KeepsItsOwnCopiesOfTheCells) {
  QnGeometryCell callerPre(shield, 4);
  // Held by pointer so that the test can destroy the cell while the step lives on.
  auto callerPost = std::make_unique<QnGeometryCell>(core, 5);
  const QnGeometryCellStep step(callerPre, *callerPost);
  const std::string before = Printed(step);

  // One source cell is overwritten and the other destroyed; a step that kept references to them
  // would now show core and 9, or read a dead object.
  callerPre = QnGeometryCell(core, 9);
  callerPost.reset();

  ExpectCell(step.GetPreGeometryCell(), shield, 4);
  ExpectCell(step.GetPostGeometryCell(), core, 5);
  EXPECT_EQ(Printed(step), before);
}

TEST_F(GeometryCellStepTest, EachSetterReplacesItsOwnField) {
  QnGeometryCellStep step(pre, post);
  step.SetPreGeometryCell(QnGeometryCell(core, 7));
  ExpectCell(step.GetPreGeometryCell(), core, 7);
  ExpectCell(step.GetPostGeometryCell(), core, -1);
  // The cell now names core on both sides, and the flag still does not move, so setting a cell
  // leaves it alone.
  EXPECT_FALSE(step.GetCrossBoundary());

  step.SetPostGeometryCell(QnGeometryCell(shield, 8));
  ExpectCell(step.GetPreGeometryCell(), core, 7);
  ExpectCell(step.GetPostGeometryCell(), shield, 8);
  EXPECT_FALSE(step.GetCrossBoundary());

  step.SetCrossBoundary(true);
  // Setting true and then false shows that the flag can be cleared again and does not latch.
  step.SetCrossBoundary(false);
  EXPECT_FALSE(step.GetCrossBoundary());
  ExpectCell(step.GetPreGeometryCell(), core, 7);
}

TEST_F(GeometryCellStepTest, CopiesAreMemberwise) {
  QnGeometryCellStep original(pre, post);
  original.SetCrossBoundary(true);
  const QnGeometryCellStep copy(original);
  // It starts with another first cell and a false flag, so the assignment must carry over both.
  QnGeometryCellStep assigned(post, post);
  assigned = original;
  const QnGeometryCellStep* const copies[] = {&copy, &assigned};
  for (const QnGeometryCellStep* step : copies) {
    ExpectCell(step->GetPreGeometryCell(), shield, 2);
    ExpectCell(step->GetPostGeometryCell(), core, -1);
    EXPECT_TRUE(step->GetCrossBoundary());
  }
}

}  // namespace
