/*
 * Checks an index that gives each cell of an ascending list a slot number. The parameterized test
 * builds one index per shared store case and compares its visits, lookups and reordered values
 * with the sorted list it came from. The other tests pin down how many slots chosen replica
 * numbers cost, which lists the constructor refuses, and what an index without cells answers. The
 * index hands back the geometry's own world volume by reference, so each test declares the
 * geometry first and lets it outlive the index.
 */
#include "QnTableIndex.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <vector>

#include "QnGeometryCellComp.hh"
#include "support/StoreCases.hh"

using qntest::CaseGeometry;
using qntest::StoreCase;

namespace {

// The case's cells in a store's order.
std::vector<QnGeometryCell> SortedCells(const CaseGeometry& geometry,
                                        const StoreCase& c) {
  std::vector<QnGeometryCell> cells;
  for (const auto& [volume, replicas] : c.replicas) {
    for (int r : replicas) cells.push_back(geometry.Cell(volume, r));
  }
  // The index constructor throws on cells out of order, and the tests compare slots with positions
  // in this list.
  std::sort(cells.begin(), cells.end(), QnGeometryCellComp());
  return cells;
}

class TableIndexCaseTest : public ::testing::TestWithParam<StoreCase> {};

// Each cell has a slot of its own, in the cells' order, found again by Find
// and visited in the store's order; no other cell is found; the slots are at
// most twice the cells.
TEST_P(TableIndexCaseTest, FindsEveryCellAtItsSlotAndNoOther) {
  const CaseGeometry geometry(false);
  const std::vector<QnGeometryCell> cells = SortedCells(geometry, GetParam());
  const QnTableIndex index(geometry.World(), cells);
  EXPECT_GE(index.GetSlotCount(), cells.size());
  // A checkerboard of 50 cells in 99 slots stays within this bound of 100; without cells both
  // bounds meet at 0.
  EXPECT_LE(index.GetSlotCount(), 2 * cells.size());

  std::vector<QnGeometryCell> visited;
  std::vector<std::size_t> slots;
  index.ForEachCell([&](const QnGeometryCell& cell, std::size_t slot) {
    visited.push_back(cell);
    slots.push_back(slot);
  });
  EXPECT_EQ(visited, cells);
  // Fatal, since the loops below read slots[i] for each index of cells.
  ASSERT_EQ(slots.size(), cells.size());
  // Sorted alone would let two neighbours share a slot; the set's size rules that out, so together
  // the slots are strictly ascending.
  EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
  EXPECT_EQ(std::set<std::size_t>(slots.begin(), slots.end()).size(),
            cells.size());

  // One cursor serves all the lookups, hits first and then misses, so what an earlier Find leaves
  // in it must not change a later answer.
  QnTableCursor cursor;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_LT(slots[i], index.GetSlotCount());
    // Distinct ascending slots below a count equal to the number of cells can only be 0, 1, 2 and
    // so on.
    if (index.GetSlotCount() == cells.size()) {
      EXPECT_EQ(slots[i], i);
    }
    EXPECT_EQ(index.Find(cells[i], cursor), slots[i]) << cells[i];
  }
  const std::set<QnGeometryCell, QnGeometryCellComp> known(cells.begin(),
                                                           cells.end());
  for (const QnGeometryCell& probe : qntest::ProbeCells(geometry, GetParam())) {
    // Probes that are cells of the store are skipped, as they do have a slot.
    if (known.count(probe) == 0) {
      EXPECT_EQ(index.Find(probe, cursor), QnTableIndex::kNoSlot) << probe;
    }
  }

  // Values in the cells' order, placed by slot.
  std::vector<int> values(cells.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<int>(i);
  }
  // The fill value -1 cannot be mistaken for a value, as those start at 0; the count at the end
  // finds one -1 for each slot without a cell.
  const std::vector<int> bySlot = index.BySlot(values, -1);
  ASSERT_EQ(bySlot.size(), index.GetSlotCount());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(bySlot[slots[i]], static_cast<int>(i));
  }
  EXPECT_EQ(std::count(bySlot.begin(), bySlot.end(), -1),
            static_cast<long>(index.GetSlotCount() - cells.size()));
}

INSTANTIATE_TEST_SUITE_P(Stores, TableIndexCaseTest,
                         ::testing::ValuesIn(qntest::StoreCases()),
                         [](const ::testing::TestParamInfo<StoreCase>& param) {
                           std::string name = param.param.name;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so a dash has to go.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

struct SlotCountCase {
  const char* what;
  std::vector<int> replicas;
  std::size_t slots;
};

// A mesh takes one slot per cell; a range with holes one per number; cells
// far apart one each, whatever lies between.
TEST(TableIndexTest, TakesSlotsForTheNumbersOfDenseRangesOnly) {
  std::vector<int> mesh, checkerboard, thirds;
  for (int r = 0; r < 1000; ++r) mesh.push_back(r);
  for (int r = 0; r < 100; r += 2) checkerboard.push_back(r);
  // The 100 numbers run from 0 to 297. The pair 0 and 3 takes 4 slots and the other 98 numbers one
  // each: 4 + 98 = 102.
  for (int r = 0; r < 300; r += 3) thirds.push_back(r);
  // Each list is already ascending, as the index requires. The distance from INT_MIN to INT_MAX
  // does not fit in an int, so those rows also cover the arithmetic on replica numbers. With the
  // far outliers, 0 to 3 take four slots and the two others one each, 6 in all.
  const SlotCountCase cases[] = {
      {"a mesh", mesh, 1000},
      {"every other number", checkerboard, 99},
      {"every third number", thirds, 102},  // 0 and 3 in four slots
      {"INT_MIN and INT_MAX", {INT_MIN, INT_MAX}, 2},
      {"the extremes", {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX}, 4},
      {"a mesh and far outliers", {-100000, 0, 1, 2, 3, 100000}, 6},
  };
  const CaseGeometry geometry(false);
  for (const SlotCountCase& c : cases) {
    std::vector<QnGeometryCell> cells;
    for (int r : c.replicas)
      cells.push_back(geometry.Cell(CaseGeometry::kA, r));
    const QnTableIndex index(geometry.World(), cells);
    EXPECT_EQ(index.GetSlotCount(), c.slots) << c.what;
  }
}

TEST(TableIndexTest, RefusesCellsOutOfOrderOrTwice) {
  const CaseGeometry geometry(false);
  const QnGeometryCell a = geometry.Cell(CaseGeometry::kA, 1);
  const QnGeometryCell b = geometry.Cell(CaseGeometry::kA, 2);
  // The last list starts in order and breaks it only at its final pair, so a check of the first
  // two cells would not do.
  const std::vector<QnGeometryCell> refused[] = {{b, a}, {a, a}, {a, b, a}};
  for (const std::vector<QnGeometryCell>& cells : refused) {
    try {
      const QnTableIndex index(geometry.World(), cells);
      // Reached only if the constructor returns; the loop still goes on to the next list.
      ADD_FAILURE() << "accepted " << cells.size() << " cells";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(),
                   "QnTableIndex() - cells not in ascending order, or not "
                   "distinct.");
    }
  }
}

TEST(TableIndexTest, AnEmptyIndexFindsNothing) {
  const CaseGeometry geometry(false);
  const QnTableIndex index(geometry.World());
  QnTableCursor cursor;
  EXPECT_EQ(index.GetSlotCount(), 0u);
  EXPECT_EQ(index.Find(geometry.Cell(CaseGeometry::kWorld, 0), cursor),
            QnTableIndex::kNoSlot);
  // Compares addresses: the index refers to the same volume object, not to a copy.
  EXPECT_EQ(&index.GetWorldVolume(), &geometry.World());
}

}  // namespace
