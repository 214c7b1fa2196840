/*
 * Checks that QnMissingCells returns the listed cells a store does not know, in the order listed
 * and each once. One table of cases, written in plain cell numbers, runs against both store types
 * through a template that takes the way to register a cell as a callable. Every case gets a new
 * geometry and store.
 */
#include "QnMissingCells.hh"

#include <gtest/gtest.h>

#include <vector>

#include "QnGeometryCell.hh"
#include "QnIStore.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "support/RecordingReporter.hh"
#include "support/TestWorld.hh"

using qntest::RecordingReporter;
using qntest::Report;

namespace {

// A world with a shield in it, and a volume outside it.
struct Geometry {
  // Must stay the first member: the references below bind to volumes inside it while the struct is
  // being initialised.
  qntest::TestWorld volumes;
  const QnVPhysicalVolume& world = volumes.World();
  const QnVPhysicalVolume& shield = volumes.Shield();
  const QnVPhysicalVolume& outside = volumes.Outside();

  // Cells by number: 0 World 0, 1 to 4 Shield 0 to 3, 5 Outside 0.
  QnGeometryCell Cell(int n) const {
    if (n == 0) return {world, 0};
    if (n == 5) return {outside, 0};
    return {shield, n - 1};
  }
  std::vector<QnGeometryCell> Cells(const std::vector<int>& numbers) const {
    std::vector<QnGeometryCell> cells;
    for (const int n : numbers) cells.push_back(Cell(n));
    return cells;
  }
};

struct Case {
  const char* what;
  std::vector<int> registered;
  std::vector<int> listed;
  std::vector<int> missing;
};

// In the fourth case cells 0 and 2 are registered, so {4, 0, 3, 1, 2} leaves {4, 3, 1}, which is
// not sorted by number.
const Case kCases[] = {
    {"an empty list", {0, 1}, {}, {}},
    {"an empty store", {}, {0, 2, 1}, {0, 2, 1}},
    {"every cell known", {0, 1, 2, 3}, {3, 0, 2}, {}},
    {"in the order listed", {0, 2}, {4, 0, 3, 1, 2}, {4, 3, 1}},
    {"each once", {0}, {2, 1, 2, 0, 1, 2}, {2, 1}},
    {"a cell outside the world, registered", {0, 5}, {5, 0}, {5}},
    {"only the cells listed", {}, {3}, {3}},
};

// Store has to be named by the caller, as it cannot be deduced from the callable.
template <typename Store, typename Register>
void ExpectMissing(const Register& add) {
  for (const Case& c : kCases) {
    const Geometry g;
    Store store(g.world);
    {
      // The block ends this reporter before the next one starts, so reports from registering do
      // not count against the query. Cell 5 is still expected as missing after the attempt to
      // register it.
      RecordingReporter quiet;  // a cell outside the world is reported
      for (const int n : c.registered) add(store, g.Cell(n));
    }
    RecordingReporter reporter;
    EXPECT_EQ(QnMissingCells(store, g.Cells(c.listed)), g.Cells(c.missing))
        << c.what;
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{}) << c.what;
  }
}

TEST(QnMissingCellsTest, ListsTheCellsAnImportanceStoreLacks) {
  ExpectMissing<QnIStore>([](QnIStore& store, const QnGeometryCell& cell) {
    store.AddImportanceGeometryCell(1, cell);
  });
}

TEST(QnMissingCellsTest, ListsTheCellsAWeightWindowStoreLacks) {
  ExpectMissing<QnWeightWindowStore>(
      [](QnWeightWindowStore& store, const QnGeometryCell& cell) {
        store.AddUpperEboundLowerWeightPairs(cell, {{1, 0.5}});
      });
  // A cell registered without a band is known: its lookups miss a band,
  // not the cell.
  const Geometry g;
  QnWeightWindowStore store(g.world);
  store.AddUpperEboundLowerWeightPairs(g.Cell(1), {});
  EXPECT_EQ(QnMissingCells(store, g.Cells({1, 2})), g.Cells({2}));
}

}  // namespace
