// The stores' search from the position of their last lookup, against a plain
// search: for every position a store can remember (each entry, and the end)
// and every cell it can be asked for, the position found is the one that
// map.find gives, before and after inserts.
#include "QnNearbyFind.hh"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "QnIStore.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "support/TestWorld.hh"

namespace {

// Three volumes; each cell's replica numbers leave gaps, reach the extremes
// of int (where the step between two cells overflows an int) and sit next
// to the cells of another volume in the map's order.
class NearbyFindTest : public ::testing::Test {
 protected:
  std::vector<QnGeometryCell> Registered() const {
    return {{a, INT_MIN}, {a, -1}, {a, 0}, {a, 1},      {a, 3},
            {b, 0},       {c, 5},  {c, 6}, {c, INT_MAX}};
  }

  // Every registered cell, their neighbours by replica number and beyond,
  // and the cells of a volume with no entry.
  std::vector<QnGeometryCell> Probes() const {
    std::vector<QnGeometryCell> probes;
    for (const QnVPhysicalVolume* v : {&a, &b, &c}) {
      for (int replica : {INT_MIN, INT_MIN + 1, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7,
                          INT_MAX - 1, INT_MAX}) {
        probes.emplace_back(*v, replica);
      }
    }
    probes.emplace_back(unregistered, 0);
    return probes;
  }

  // For every remembered position and every probe: the same position as a
  // search. The positions remembered before `insert` stay in use after it.
  template <class Map>
  void ExpectSearchesAgree(const typename Map::mapped_type& value,
                           const std::vector<QnGeometryCell>& insert) {
    Map map;
    for (const QnGeometryCell& cell : Registered()) map.emplace(cell, value);
    std::vector<typename Map::const_iterator> remembered;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      remembered.push_back(it);
    remembered.push_back(map.cend());

    for (int round = 0; round < 2; ++round) {
      for (const auto& position : remembered) {
        for (const QnGeometryCell& cell : Probes()) {
          const auto found = QnNearbyFind(map, position, cell);
          EXPECT_TRUE(found == map.find(cell))
              << "remembered " << Name(map, position) << ", asked for "
              << Name(cell) << ", found " << Name(map, found) << " in round "
              << round;
        }
      }
      for (const QnGeometryCell& cell : insert) map.emplace(cell, value);
    }
  }

  std::string Name(const QnGeometryCell& cell) const {
    const QnVPhysicalVolume& v = cell.GetPhysicalVolume();
    return v.GetName() + ":" + std::to_string(cell.GetReplicaNumber());
  }
  template <class Map>
  std::string Name(const Map& map, typename Map::const_iterator it) const {
    return it == map.end() ? "the end" : Name(it->first);
  }

  // Volumes in the order of their addresses.
  const qntest::TestWorld world;
  const QnVPhysicalVolume& a = world.Shield();
  const QnVPhysicalVolume& b = world.Core();
  const QnVPhysicalVolume& c = world.Pin();
  const QnVPhysicalVolume& unregistered = world.Outside();
};

// Inserts that fill gaps next to remembered entries, put a cell before the
// first entry and after the last, and give the volume without entries its
// first: a remembered neighbour is then another cell, and a remembered end
// is no longer the answer for a cell that is now registered.
std::vector<QnGeometryCell> Inserts(const QnVPhysicalVolume& a,
                                    const QnVPhysicalVolume& c,
                                    const QnVPhysicalVolume& u) {
  return {{a, 2},           {a, INT_MIN + 1}, {a, -2}, {c, 7},
          {c, INT_MAX - 1}, {c, 4},           {u, 0}};
}

TEST_F(NearbyFindTest, ImportanceMapPositionsAreThoseOfASearch) {
  ExpectSearchesAgree<QnCellImportanceMap>(1.0, Inserts(a, c, unregistered));
}

TEST_F(NearbyFindTest, LowerWeightMapPositionsAreThoseOfASearch) {
  ExpectSearchesAgree<QnCellLowerWeightMap>({{10., 0.5}},
                                            Inserts(a, c, unregistered));
}

TEST_F(NearbyFindTest, EmptyAndSingleEntryMaps) {
  QnCellImportanceMap map;
  const QnGeometryCell cell{a, 0};
  EXPECT_TRUE(QnNearbyFind(map, map.cend(), cell) == map.cend());

  map.emplace(cell, 1.0);
  const auto only = map.cbegin();
  for (const QnGeometryCell& probe : Probes()) {
    EXPECT_TRUE(QnNearbyFind(map, only, probe) == map.find(probe))
        << Name(probe);
    EXPECT_TRUE(QnNearbyFind(map, map.cend(), probe) == map.find(probe))
        << Name(probe);
  }
}

}  // namespace
