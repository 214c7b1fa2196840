// Store lookups through the interfaces a host calls, on the keys, in the
// order and at the sizes of their floors.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchGeometry.hh"
#include "Fixtures.hh"
#include "Lookups.hh"
#include "Names.hh"
#include "Opaque.hh"
#include "QnVIStore.hh"
#include "QnVWeightWindowStore.hh"
#include "Target.hh"

namespace qnbench {

namespace {

// A search in random order may cost little more than the bare search.
constexpr double kSearchRatio = 1.15;
// Asking again for the cell just asked for is answered from the remembered
// position, far below the cost of a search, at the largest size.
constexpr double kRepeatRatio = 0.3;
constexpr int kRepeatTargetCells = 65536;
// In crossing order every other lookup asks for the entry after the
// remembered one, which is found without a search, from 1,024 cells on.
constexpr double kNeighbourRatio = 0.35;
constexpr int kNeighbourTargetCells = 1024;

Target CellTarget(const std::string& floor, LookupOrder order, int cells) {
  if (order == LookupOrder::kRandom) return {floor, kSearchRatio};
  if (order == LookupOrder::kRepeated && cells == kRepeatTargetCells) {
    return {floor, kRepeatRatio};
  }
  if (order == LookupOrder::kCrossing && cells >= kNeighbourTargetCells) {
    return {floor, kNeighbourRatio};
  }
  return {floor};
}

// IsKnown asks the host's ancestry query at every lookup, remembered or not:
// in crossing order the query is set beside the lookup, which alone is
// measured against the search (at 1,024 cells the query alone costs about
// 0.4 of the search).
Target KnownTarget(LookupOrder order, int cells) {
  Target target = CellTarget(MapFindFloorName(order, cells), order, cells);
  if (order == LookupOrder::kCrossing) target.beside = AncestryFloorName();
  return target;
}

// A band walk follows every search, so only the random order has a bound,
// and the crossing order one where the walk is a single band.
Target BandTarget(const std::string& floor, LookupOrder order, int cells,
                  int bands) {
  if (order == LookupOrder::kRandom) return {floor, kSearchRatio};
  if (order == LookupOrder::kCrossing && bands == 1 &&
      cells >= kNeighbourTargetCells) {
    return {floor, kNeighbourRatio};
  }
  return {floor};
}

void GetImportance(benchmark::State& state, LookupOrder order, int cells) {
  const QnVIStore& store = Opaque<const QnVIStore>(RowImportanceStore(cells));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  for (auto _ : state) {
    double importance = store.GetImportance(geometry.Cell(replicas.Next()));
    benchmark::DoNotOptimize(importance);
  }
  state.SetLabel(
      CellTarget(MapFindFloorName(order, cells), order, cells).Label());
}

void IsKnown(benchmark::State& state, LookupOrder order, int cells) {
  const QnVIStore& store = Opaque<const QnVIStore>(RowImportanceStore(cells));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  for (auto _ : state) {
    bool known = store.IsKnown(geometry.Cell(replicas.Next()));
    benchmark::DoNotOptimize(known);
  }
  state.SetLabel(KnownTarget(order, cells).Label());
}

void GetLowerWeight(benchmark::State& state, LookupOrder order, int cells,
                    int bands) {
  const QnVWeightWindowStore& store =
      Opaque<const QnVWeightWindowStore>(RowWeightWindowStore(cells, bands));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  Cycle<double> energies(EnergySequence(bands));
  for (auto _ : state) {
    const QnGeometryCell cell = geometry.Cell(replicas.Next());
    double weight = store.GetLowerWeight(cell, energies.Next());
    benchmark::DoNotOptimize(weight);
  }
  state.SetLabel(
      BandTarget(FindAndWalkFloorName(order, cells, bands), order, cells, bands)
          .Label());
}

[[maybe_unused]] const bool gRegistered = [] {
  for (int cells : kCellCounts) {
    for (LookupOrder order : kLookupOrders) {
      benchmark::RegisterBenchmark(
          RowName("IStore/GetImportance", order, cells).c_str(), GetImportance,
          order, cells);
      benchmark::RegisterBenchmark(
          RowName("IStore/IsKnown", order, cells).c_str(), IsKnown, order,
          cells);
    }
  }
  benchmark::RegisterBenchmark(
      RowName("IStore/GetImportance", LookupOrder::kPath, kPathCells).c_str(),
      GetImportance, LookupOrder::kPath, kPathCells);
  // A walk through a mesh of the void benchmark's size: the figure against
  // the bare map find on the same voxels.
  benchmark::RegisterBenchmark(
      RowName("IStore/GetImportance", LookupOrder::kWalk3d, kWalkCells).c_str(),
      GetImportance, LookupOrder::kWalk3d, kWalkCells);
  benchmark::RegisterBenchmark(RowName("WeightWindowStore/GetLowerWeight",
                                       LookupOrder::kWalk3d, kWalkCells, 1)
                                   .c_str(),
                               GetLowerWeight, LookupOrder::kWalk3d, kWalkCells,
                               1);
  for (int cells : kCellCounts) {
    for (int bands : kBandCounts) {
      for (LookupOrder order : kLookupOrders) {
        benchmark::RegisterBenchmark(
            RowName("WeightWindowStore/GetLowerWeight", order, cells, bands)
                .c_str(),
            GetLowerWeight, order, cells, bands);
      }
    }
  }
  return true;
}();

}  // namespace

}  // namespace qnbench
