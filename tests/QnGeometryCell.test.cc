/*
 * Pins down a value type that pairs a reference to a physical volume with a replica number: what
 * it stores, how it copies, when two cells are equal and what text it prints. The fixture draws
 * its volumes from one TestWorld, and two of them carry the same name, so a test can tell identity
 * by address from identity by name. Text is compared through Printed, or through a CapturedStream
 * where flushes count as well.
 */
#include "QnGeometryCell.hh"

#include <gtest/gtest.h>

#include <climits>
#include <iomanip>
#include <sstream>
#include <string>
#include <type_traits>

#include "QnVPhysicalVolume.hh"
#include "support/CapturedStream.hh"
#include "support/TestWorld.hh"

using qntest::CapturedStream;

namespace {

static_assert(!std::is_default_constructible_v<QnGeometryCell>);
static_assert(std::is_copy_constructible_v<QnGeometryCell>);
static_assert(std::is_copy_assignable_v<QnGeometryCell>);
// Adding any virtual function, a destructor included, stops the build here.
static_assert(!std::is_polymorphic_v<QnGeometryCell>);

std::string Printed(const QnGeometryCell& cell) {
  std::ostringstream out;
  out << cell;
  return out.str();
}

// Two distinct volumes that share their name, and one of another name.
class GeometryCellTest : public ::testing::Test {
 protected:
  qntest::TestWorld world;
  // Members are initialised in declaration order, so world must stay above these references, and
  // shield above twin, whose initialiser takes its address.
  const QnVPhysicalVolume& shield = world.Shield();
  const QnVPhysicalVolume& twin = world.Add("Shield", nullptr, &shield);
  const QnVPhysicalVolume& core = world.Core();
};

TEST_F(GeometryCellTest, KeepsTheVeryVolumeAndTheReplicaNumber) {
  // The two extremes of int show that the number is stored as given, with no clamping, narrowing
  // or rejection of negatives.
  for (const int replica : {0, 1, -1, INT_MIN, INT_MAX}) {
    const QnGeometryCell cell(shield, replica);
    EXPECT_EQ(&cell.GetPhysicalVolume(), &shield);
    EXPECT_EQ(cell.GetReplicaNumber(), replica);
  }
}

TEST_F(GeometryCellTest, CopiesReferToTheSameVolume) {
  const QnGeometryCell original(shield, -7);
  const QnGeometryCell copy(original);
  // The target starts with another volume and another number, so the assignment has to replace
  // both.
  QnGeometryCell assigned(core, 3);
  QnGeometryCell& returned = (assigned = original);
  EXPECT_EQ(&returned, &assigned);
  const QnGeometryCell* const copies[] = {&copy, &assigned};
  for (const QnGeometryCell* cell : copies) {
    EXPECT_TRUE(*cell == original);
    EXPECT_EQ(&cell->GetPhysicalVolume(), &shield);
    EXPECT_EQ(cell->GetReplicaNumber(), -7);
  }

  // Going through a reference hides the self-assignment from compilers that warn about a plain
  // assigned = assigned.
  QnGeometryCell& self = assigned;
  assigned = self;
  EXPECT_EQ(&assigned.GetPhysicalVolume(), &shield);
  EXPECT_EQ(assigned.GetReplicaNumber(), -7);
}

TEST_F(GeometryCellTest, EqualExactlyWhenVolumeObjectAndReplicaAgree) {
  struct {
    QnGeometryCell a, b;
    bool equal;
  } const cases[] = {
      {{shield, 0}, {shield, 0}, true},
      {{shield, -1}, {shield, -1}, true},
      {{shield, INT_MIN}, {shield, INT_MIN}, true},
      {{shield, -1}, {shield, 0}, false},
      {{shield, INT_MIN}, {shield, INT_MAX}, false},
      // Same name, same replica number, another volume object.
      {{shield, 0}, {twin, 0}, false},
      {{shield, 2}, {core, 2}, false},
  };
  for (const auto& c : cases) {
    // Both operand orders and both operators are checked, so an asymmetric == or a != that
    // disagrees with it fails on the row printed.
    EXPECT_EQ(c.a == c.b, c.equal) << c.a << " | " << c.b;
    EXPECT_EQ(c.b == c.a, c.equal) << c.a << " | " << c.b;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.a << " | " << c.b;
    EXPECT_EQ(c.b != c.a, !c.equal) << c.a << " | " << c.b;
  }
}

TEST_F(GeometryCellTest, PrintsNameAndReplicaNumberWithoutLineEnd) {
  const QnVPhysicalVolume& unnamed = world.Add("", nullptr, &shield);
  // The comma and the tab must come out raw: the name is neither quoted nor escaped, even where it
  // holds the separator of the text itself.
  const QnVPhysicalVolume& odd = world.Add("a b,\tc", nullptr, &shield);
  struct {
    QnGeometryCell cell;
    const char* text;
  } const cases[] = {
      {{shield, 2}, "Volume name = Shield, Replica number = 2"},
      {{core, 0}, "Volume name = Core, Replica number = 0"},
      {{core, -1}, "Volume name = Core, Replica number = -1"},
      {{core, INT_MIN}, "Volume name = Core, Replica number = -2147483648"},
      {{core, INT_MAX}, "Volume name = Core, Replica number = 2147483647"},
      {{unnamed, 5}, "Volume name = , Replica number = 5"},
      {{odd, 1}, "Volume name = a b,\tc, Replica number = 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printed(c.cell), c.text);
}

TEST_F(GeometryCellTest, TwoCellsRunTogetherOnOneLineUnflushed) {
  std::ostringstream target;
  CapturedStream captured(target);
  std::ostream& returned = target << QnGeometryCell(shield, 1)
                                  << QnGeometryCell(core, -2);
  EXPECT_EQ(&returned, &target);
  // The adjacent literals join into one string, so the second cell must start right after the 1 of
  // the first, with no separator.
  EXPECT_EQ(captured.Text(),
            "Volume name = Shield, Replica number = 1"
            "Volume name = Core, Replica number = -2");
  EXPECT_TRUE(captured.Flushes().empty());
}

TEST_F(GeometryCellTest, ReplicaNumberFollowsTheStreamFlagsItLeavesAlone) {
  struct {
    std::ios_base::fmtflags flags;
    int replica;
    const char* text;
  } const cases[] = {
      {std::ios_base::showpos, 2, "Volume name = Core, Replica number = +2"},
      {std::ios_base::hex, 255, "Volume name = Core, Replica number = ff"},
      {std::ios_base::hex | std::ios_base::showbase | std::ios_base::uppercase,
       255, "Volume name = Core, Replica number = 0XFF"},
      {std::ios_base::oct, 8, "Volume name = Core, Replica number = 10"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // This replaces the whole flag set, default dec included. With showpos alone no base is set,
    // which still prints decimal, so 2 becomes +2.
    out.flags(c.flags);
    const std::ios_base::fmtflags before = out.flags();
    out << QnGeometryCell(core, c.replica);
    EXPECT_EQ(out.str(), c.text);
    EXPECT_EQ(out.flags(), before);
  }
}

}  // namespace
