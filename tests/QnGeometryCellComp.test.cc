/*
 * Checks the comparator that orders geometry cells by volume address first and replica number
 * second. Ranked builds the expected order independently, and the tests hold the comparator to it
 * pair by pair, through the laws of a strict weak ordering, and as the key order of a std::map.
 * Nothing relies on which volume has the lowest address, since that may differ from run to run.
 */
#include "QnGeometryCellComp.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <vector>

#include "QnVPhysicalVolume.hh"
#include "support/TestWorld.hh"

namespace {

// Three volumes, two of them of the same name, and replica numbers from the
// smallest int to the largest.
class GeometryCellCompTest : public ::testing::Test {
 protected:
  // Every cell of the set, in the order the comparator must give: volumes by
  // address, then replica numbers ascending.
  std::vector<QnGeometryCell> Ranked() const {
    std::vector<const QnVPhysicalVolume*> volumes{&shield, &twin, &core};
    // std::less gives a total order even for pointers to unrelated objects, where the built-in <
    // leaves the result unspecified.
    std::sort(volumes.begin(), volumes.end(),
              std::less<const QnVPhysicalVolume*>());
    std::vector<QnGeometryCell> ranked;
    for (const QnVPhysicalVolume* volume : volumes) {
      // Three volumes with seven numbers each give 21 cells.
      for (const int replica : kReplicas) ranked.emplace_back(*volume, replica);
    }
    return ranked;
  }

  // The values must stay ascending and distinct, because Ranked copies their order and the tests
  // take a cell's index as its rank.
  static constexpr int kReplicas[] = {INT_MIN, -1000, -1, 0, 1, 1000, INT_MAX};

  qntest::TestWorld world;
  const QnVPhysicalVolume& shield = world.Shield();
  const QnVPhysicalVolume& twin = world.Add("Shield", nullptr, &shield);
  const QnVPhysicalVolume& core = world.Core();
  // Being const, it can only be called through a const call operator.
  const QnGeometryCellComp comp;
};

TEST_F(GeometryCellCompTest, OrdersEveryPairByAddressThenReplica) {
  const std::vector<QnGeometryCell> ranked = Ranked();
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    for (std::size_t j = 0; j < ranked.size(); ++j) {
      // The diagonal is included: for i == j the expected answer is false, so a cell never
      // precedes itself.
      EXPECT_EQ(comp(ranked[i], ranked[j]), i < j)
          << ranked[i] << " | " << ranked[j];
    }
  }
}

TEST_F(GeometryCellCompTest, IsAStrictWeakOrderingWhoseEquivalenceIsEquality) {
  // Each cell twice, as distinct objects.
  std::vector<QnGeometryCell> cells = Ranked();
  const std::vector<QnGeometryCell> again = Ranked();
  // The second set goes in reversed, giving 42 cells in which every value occurs as two separate
  // objects.
  cells.insert(cells.end(), again.rbegin(), again.rend());

  for (const QnGeometryCell& a : cells) {
    EXPECT_FALSE(comp(a, a)) << a;
    for (const QnGeometryCell& b : cells) {
      if (comp(a, b)) {
        EXPECT_FALSE(comp(b, a)) << a << " | " << b;
      }
      const bool equivalent = !comp(a, b) && !comp(b, a);
      // A map treats keys as the same when neither precedes the other; this ties that notion to
      // operator==.
      EXPECT_EQ(equivalent, a == b) << a << " | " << b;
      for (const QnGeometryCell& c : cells) {
        if (comp(a, b) && comp(b, c)) {
          EXPECT_TRUE(comp(a, c)) << a << " | " << b << " | " << c;
        }
      }
    }
  }
}

TEST_F(GeometryCellCompTest, NegativeReplicasComeFirstWithinAVolume) {
  EXPECT_TRUE(comp(QnGeometryCell(core, -1), QnGeometryCell(core, 0)));
  EXPECT_FALSE(comp(QnGeometryCell(core, 0), QnGeometryCell(core, -1)));
  EXPECT_TRUE(comp(QnGeometryCell(core, INT_MIN), QnGeometryCell(core, -1)));
}

TEST_F(GeometryCellCompTest, AddressOrderBeatsReplicaOrder) {
  // The addresses are not known in advance, so the test first finds out which of the two volumes
  // ranks lower.
  const bool shieldFirst =
      std::less<const QnVPhysicalVolume*>()(&shield, &twin);
  const QnVPhysicalVolume& lower = shieldFirst ? shield : twin;
  const QnVPhysicalVolume& higher = shieldFirst ? twin : shield;
  EXPECT_TRUE(comp(QnGeometryCell(lower, 1000), QnGeometryCell(higher, -1000)));
  EXPECT_FALSE(
      comp(QnGeometryCell(higher, -1000), QnGeometryCell(lower, 1000)));
  // The widest gap between replica numbers points the other way and still must not outweigh the
  // address; subtracting these two would also overflow an int.
  EXPECT_TRUE(
      comp(QnGeometryCell(lower, INT_MAX), QnGeometryCell(higher, INT_MIN)));
}

TEST_F(GeometryCellCompTest, MapKeepsOneEntryPerVolumeObjectAndReplica) {
  std::map<QnGeometryCell, int, QnGeometryCellComp> map;
  const std::vector<QnGeometryCell> ranked = Ranked();
  // Inserted backwards and twice; the second insertion of a key is refused.
  for (int round = 0; round < 2; ++round) {
    for (auto it = ranked.rbegin(); it != ranked.rend(); ++it) {
      map.emplace(*it, round);
    }
  }
  ASSERT_EQ(map.size(), ranked.size());
  std::size_t i = 0;
  for (const auto& entry : map) {
    EXPECT_TRUE(entry.first == ranked[i]) << entry.first;
    // Round 0 stored the value 0, so a 1 here would mean that the second round replaced an entry.
    EXPECT_EQ(entry.second, 0);
    ++i;
  }
  // The two volumes named Shield give keys of their own.
  EXPECT_NE(map.find(QnGeometryCell(shield, 0)),
            map.find(QnGeometryCell(twin, 0)));
  EXPECT_EQ(map.count(QnGeometryCell(twin, 0)), 1u);
}

}  // namespace
