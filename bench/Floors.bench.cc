// Floors: the least that each measured path cannot avoid, on the same keys,
// in the same order and on maps of the same size as the figures.
#include <CLHEP/Random/Random.h>
#include <benchmark/benchmark.h>

#include <algorithm>

#include "BenchGeometry.hh"
#include "Fixtures.hh"
#include "Lookups.hh"
#include "Names.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace qnbench {

namespace {

// The map's own search, out of line as each store's search is: floor and
// store then run the same code, and the inliner cannot give one of them a
// different shape of the same search.
template <class Map>
[[gnu::noinline]] typename Map::const_iterator Search(
    const Map& map, const QnGeometryCell& cell) {
  return map.find(cell);
}

double FirstBandAbove(const BandMap& bands, double energy) {
  const auto band = std::find_if(
      bands.begin(), bands.end(),
      [energy](const BandMap::value_type& b) { return b.first > energy; });
  return band != bands.end() ? band->second : -1.;
}

// One uniform deviate from the engine, fetched anew as the algorithms do.
void EngineFlat(benchmark::State& state) {
  for (auto _ : state) {
    double u = CLHEP::HepRandom::getTheEngine()->flat();
    benchmark::DoNotOptimize(u);
  }
}

void MapFind(benchmark::State& state, LookupOrder order, int cells) {
  const ImportanceMap& map = RowImportanceMap(cells);
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  for (auto _ : state) {
    const auto found = Search(map, geometry.Cell(replicas.Next()));
    double importance = found != map.end() ? found->second : 0.;
    benchmark::DoNotOptimize(importance);
  }
}

// The host's answer to whether a cell's volume lies in the world: asked by
// IsKnown before its search, and no part of the bare map search.
void AncestryQuery(benchmark::State& state) {
  const BenchGeometry& geometry = BenchGeometry::Instance();
  const QnVPhysicalVolume& world = geometry.World();
  const QnGeometryCell cell = geometry.Cell(0);
  for (auto _ : state) {
    bool inWorld =
        world.GetLogicalVolume()->IsAncestor(&cell.GetPhysicalVolume());
    benchmark::DoNotOptimize(inWorld);
  }
}

// The band walk alone, on one cell's bands.
void BandWalk(benchmark::State& state, int bands) {
  const BandMap& map = RowBands(bands);
  Cycle<double> energies(EnergySequence(bands));
  for (auto _ : state) {
    double weight = FirstBandAbove(map, energies.Next());
    benchmark::DoNotOptimize(weight);
  }
}

void FindAndWalk(benchmark::State& state, LookupOrder order, int cells,
                 int bands) {
  const CellBandMap& map = RowBandMap(cells, bands);
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  Cycle<double> energies(EnergySequence(bands));
  for (auto _ : state) {
    const auto found = Search(map, geometry.Cell(replicas.Next()));
    const double energy = energies.Next();
    double weight =
        found != map.end() ? FirstBandAbove(found->second, energy) : 0.;
    benchmark::DoNotOptimize(weight);
  }
}

// Two map searches and one draw: a crossing of the row, or of a path.
void Crossing(benchmark::State& state, LookupOrder order, int cells) {
  const ImportanceMap& map = RowImportanceMap(cells);
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  for (auto _ : state) {
    const auto pre = Search(map, geometry.Cell(replicas.Next()));
    const auto post = Search(map, geometry.Cell(replicas.Next()));
    double ipre = pre != map.end() ? pre->second : 0.;
    double ipost = post != map.end() ? post->second : 0.;
    benchmark::DoNotOptimize(ipre);
    benchmark::DoNotOptimize(ipost);
    double u = CLHEP::HepRandom::getTheEngine()->flat();
    benchmark::DoNotOptimize(u);
  }
}

[[maybe_unused]] const bool gRegistered = [] {
  benchmark::RegisterBenchmark(EngineFloorName().c_str(), EngineFlat);
  for (int cells : kCellCounts) {
    for (LookupOrder order : kLookupOrders) {
      benchmark::RegisterBenchmark(MapFindFloorName(order, cells).c_str(),
                                   MapFind, order, cells);
    }
  }
  benchmark::RegisterBenchmark(
      MapFindFloorName(LookupOrder::kPath, kPathCells).c_str(), MapFind,
      LookupOrder::kPath, kPathCells);
  benchmark::RegisterBenchmark(
      MapFindFloorName(LookupOrder::kWalk3d, kWalkCells).c_str(), MapFind,
      LookupOrder::kWalk3d, kWalkCells);
  benchmark::RegisterBenchmark(
      FindAndWalkFloorName(LookupOrder::kWalk3d, kWalkCells, 1).c_str(),
      FindAndWalk, LookupOrder::kWalk3d, kWalkCells, 1);
  benchmark::RegisterBenchmark(AncestryFloorName().c_str(), AncestryQuery);
  for (int bands : kBandCounts) {
    benchmark::RegisterBenchmark(BandWalkFloorName(bands).c_str(), BandWalk,
                                 bands);
  }
  for (int cells : kCellCounts) {
    for (int bands : kBandCounts) {
      for (LookupOrder order : kLookupOrders) {
        benchmark::RegisterBenchmark(
            FindAndWalkFloorName(order, cells, bands).c_str(), FindAndWalk,
            order, cells, bands);
      }
    }
  }
  for (int cells : kCellCounts) {
    benchmark::RegisterBenchmark(
        CrossingFloorName(LookupOrder::kCrossing, cells).c_str(), Crossing,
        LookupOrder::kCrossing, cells);
  }
  benchmark::RegisterBenchmark(
      CrossingFloorName(LookupOrder::kPath, kPathCells).c_str(), Crossing,
      LookupOrder::kPath, kPathCells);
  return true;
}();

}  // namespace

}  // namespace qnbench
