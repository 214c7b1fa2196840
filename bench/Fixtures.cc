/*
 * Builds maps, stores and tables of a given size on first request and keeps them for later calls
 * with the same key. The bare maps are cached by Kept, the stores and tables by KeptMeasured,
 * which also records how far the heap grew during the build. References and byte counts are then
 * read from these entries. A table is built from the kept store of the same size, so asking for
 * one builds its store first if need be.
 */
#include "Fixtures.hh"

#include <malloc.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "BenchGeometry.hh"

namespace qnbench {

namespace {

// Weight 1 / (k + 1) for band k: three bands give 1, 1/2 and 1/3. MakeBands and the store fixture
// share it, so both hold the same values.
std::vector<double> LowerWeights(int bands) {
  std::vector<double> weights;
  for (int k = 0; k < bands; ++k) weights.push_back(1. / (k + 1));
  return weights;
}

std::set<double> UpperBounds(int bands) {
  std::set<double> bounds;
  for (int k = 0; k < bands; ++k) bounds.insert(k + 1.);
  return bounds;
}

// Inserted in ascending order, as the store builds a cell's bands, so that
// the nodes lie in memory as the store's do.
BandMap MakeBands(int bands) {
  const std::vector<double> weights = LowerWeights(bands);
  const std::set<double> bounds = UpperBounds(bands);
  BandMap map;
  auto weight = weights.begin();
  // The bounds k + 1 are distinct, so each has its weight and the iterator does not run past the
  // end; three bands give {1: 1, 2: 1/2, 3: 1/3}.
  for (double bound : bounds) map.emplace_hint(map.end(), bound, *weight++);
  return map;
}

// The bytes of the heap in use, allocator overhead included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks, so uordblks
  // alone would miss them.
  return info.uordblks + info.hblkhd;
}

// A fixture and the heap bytes its building kept.
template <class T>
struct Measured {
  // Owned by pointer, so the object itself is on the heap and counted, and its address survives
  // the move into the map.
  std::unique_ptr<T> fixture;
  std::size_t bytes;
};

// Builds a fixture on the first request for a key and keeps it, with the
// bytes it took.
template <class Key, class T, class Build>
const Measured<T>& KeptMeasured(std::map<Key, Measured<T>>& kept,
                                const Key& key, Build&& build) {
  auto found = kept.find(key);
  if (found == kept.end()) {
    const std::size_t before = HeapInUse();
    std::unique_ptr<T> fixture = build();
    // Read after build has freed its temporaries and before emplace, so the cache's own node is
    // not counted.
    const std::size_t bytes = HeapInUse() - before;
    found = kept.emplace(key, Measured<T>{std::move(fixture), bytes}).first;
  }
  return found->second;
}

// KeptMeasured without the heap readings. The build runs only on a miss, and the reference stays
// valid because std::map does not move its elements and no entry is erased.
template <class Key, class T, class Build>
const T& Kept(std::map<Key, std::unique_ptr<T>>& kept, const Key& key,
              Build&& build) {
  auto found = kept.find(key);
  if (found == kept.end()) found = kept.emplace(key, build()).first;
  return *found->second;
}

const Measured<QnIStore>& MeasuredImportanceStore(int cells) {
  static std::map<int, Measured<QnIStore>> kept;
  return KeptMeasured(kept, cells, [cells] {
    const BenchGeometry& geometry = BenchGeometry::Instance();
    auto store = std::make_unique<QnIStore>(geometry.World());
    for (int r = 0; r < cells; ++r) {
      store->AddImportanceGeometryCell(RowImportance(r), geometry.Cell(r));
    }
    return store;
  });
}

const Measured<QnWeightWindowStore>& MeasuredWeightWindowStore(int cells,
                                                               int bands) {
  static std::map<std::pair<int, int>, Measured<QnWeightWindowStore>> kept;
  return KeptMeasured(kept, std::make_pair(cells, bands), [cells, bands] {
    const BenchGeometry& geometry = BenchGeometry::Instance();
    auto store = std::make_unique<QnWeightWindowStore>(geometry.World());
    // Set first, since the AddLowerWeights calls below pass weights without their bounds.
    store->SetGeneralUpperEnergyBounds(UpperBounds(bands));
    const std::vector<double> weights = LowerWeights(bands);
    for (int r = 0; r < cells; ++r) {
      store->AddLowerWeights(geometry.Cell(r), weights);
    }
    return store;
  });
}

const Measured<QnImportanceTable>& MeasuredImportanceTable(int cells) {
  static std::map<int, Measured<QnImportanceTable>> kept;
  const QnIStore& store = RowImportanceStore(cells);  // not measured
  return KeptMeasured(kept, cells, [&store] {
    return std::make_unique<QnImportanceTable>(store);
  });
}

const Measured<QnWeightWindowTable>& MeasuredWeightWindowTable(int cells,
                                                               int bands) {
  static std::map<std::pair<int, int>, Measured<QnWeightWindowTable>> kept;
  // Fetched before KeptMeasured takes its first heap reading, which keeps the store's bytes out of
  // the difference.
  const QnWeightWindowStore& store = RowWeightWindowStore(cells, bands);
  return KeptMeasured(kept, std::make_pair(cells, bands), [&store] {
    return std::make_unique<QnWeightWindowTable>(store);
  });
}

}  // namespace

double RowImportance(int replica) { return replica % 2 == 0 ? 2. : 3.; }

const ImportanceMap& RowImportanceMap(int cells) {
  static std::map<int, std::unique_ptr<ImportanceMap>> kept;
  return Kept(kept, cells, [cells] {
    auto map = std::make_unique<ImportanceMap>();
    const BenchGeometry& geometry = BenchGeometry::Instance();
    for (int r = 0; r < cells; ++r) {
      map->emplace(geometry.Cell(r), RowImportance(r));
    }
    return map;
  });
}

const QnIStore& RowImportanceStore(int cells) {
  return *MeasuredImportanceStore(cells).fixture;
}

const BandMap& RowBands(int bands) {
  static std::map<int, std::unique_ptr<BandMap>> kept;
  return Kept(kept, bands,
              [bands] { return std::make_unique<BandMap>(MakeBands(bands)); });
}

const CellBandMap& RowBandMap(int cells, int bands) {
  static std::map<std::pair<int, int>, std::unique_ptr<CellBandMap>> kept;
  return Kept(kept, std::make_pair(cells, bands), [cells, bands] {
    auto map = std::make_unique<CellBandMap>();
    const BenchGeometry& geometry = BenchGeometry::Instance();
    for (int r = 0; r < cells; ++r) {
      // Built anew for each cell, as a copied map could lay out its nodes in another order than
      // ascending insertion does.
      map->insert_or_assign(geometry.Cell(r), MakeBands(bands));
    }
    return map;
  });
}

const QnWeightWindowStore& RowWeightWindowStore(int cells, int bands) {
  return *MeasuredWeightWindowStore(cells, bands).fixture;
}

const QnImportanceTable& RowImportanceTable(int cells) {
  return *MeasuredImportanceTable(cells).fixture;
}

const QnWeightWindowTable& RowWeightWindowTable(int cells, int bands) {
  return *MeasuredWeightWindowTable(cells, bands).fixture;
}

// Reads the same entry as RowImportanceStore, so the figure belongs to the very store being
// searched, whichever is asked for first.
std::size_t RowImportanceStoreBytes(int cells) {
  return MeasuredImportanceStore(cells).bytes;
}

std::size_t RowWeightWindowStoreBytes(int cells, int bands) {
  return MeasuredWeightWindowStore(cells, bands).bytes;
}

std::size_t RowImportanceTableBytes(int cells) {
  return MeasuredImportanceTable(cells).bytes;
}

std::size_t RowWeightWindowTableBytes(int cells, int bands) {
  return MeasuredWeightWindowTable(cells, bands).bytes;
}

}  // namespace qnbench
