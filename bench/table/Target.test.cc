/*
 * Checks the label format of Target in both directions: known targets must produce an exact text
 * and be read back from it, and foreign labels must leave the defaults in place.
 */
#include "Target.hh"

#include <gtest/gtest.h>

#include <string>

using qnbench::Target;

namespace {

struct LabelCase {
  Target target;
  const char* label;
};

// The initializers follow the field order of Target: floor, maxRatio, draws, maxExcessNs, beside.
// The label's order differs, with "above" ahead of "draws".
const LabelCase kLabels[] = {
    {{"Floor/EngineFlat"}, "floor=Floor/EngineFlat"},
    {{"Floor/MapFind/random/cells:16", 1.15},
     "floor=Floor/MapFind/random/cells:16 max=1.15"},
    {{"Floor/EngineFlat", 0., 0}, "floor=Floor/EngineFlat draws=0"},
    {{"Floor/EngineFlat", 1.3, 1}, "floor=Floor/EngineFlat max=1.3 draws=1"},
    {{"Floor/DecisionCopy", 0., -1, 2.}, "floor=Floor/DecisionCopy above=2"},
    {{"Floor/F", 1.5, 0, 0.25}, "floor=Floor/F max=1.5 above=0.25 draws=0"},
    {{"Floor/Search", 0.35, -1, 0., "Floor/Query"},
     "floor=Floor/Search beside=Floor/Query max=0.35"},
};

TEST(TargetTest, LabelsReadBackAsWritten) {
  for (const LabelCase& c : kLabels) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.target.Label(), c.label);
    const Target read = Target::FromLabel(c.label);
    EXPECT_EQ(read.floor, c.target.floor);
    // Exact comparison works because the decimal text parses to the same double as the literal in
    // the table.
    EXPECT_EQ(read.maxRatio, c.target.maxRatio);
    EXPECT_EQ(read.maxExcessNs, c.target.maxExcessNs);
    EXPECT_EQ(read.draws, c.target.draws);
    EXPECT_EQ(read.beside, c.target.beside);
  }
}

// The third label sets bounds but still yields an empty floor.
TEST(TargetTest, OtherLabelsNameNoFloor) {
  for (const char* label : {"", "compress:50%", "max=2 draws=1", "floor"}) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(Target::FromLabel(label).floor.empty());
  }
}

TEST(TargetTest, UnknownWordsAreSkipped) {
  const Target read = Target::FromLabel("size=3 floor=F note max=0.3");
  EXPECT_EQ(read.floor, "F");
  EXPECT_EQ(read.maxRatio, 0.3);
  EXPECT_EQ(read.maxExcessNs, 0.);
  EXPECT_EQ(read.draws, -1);
}

}  // namespace
