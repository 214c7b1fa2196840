// One whole boundary crossing under importance sampling: the importances of
// the cell left and of the cell entered, then the decision, as a host's
// biasing process makes them; along the row, and along a particle's path
// through it as in the slab-shield example.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchGeometry.hh"
#include "CountingEngine.hh"
#include "Fixtures.hh"
#include "Lookups.hh"
#include "Names.hh"
#include "Opaque.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnVIStore.hh"
#include "Target.hh"

namespace qnbench {

namespace {

void ImportanceCrossing(benchmark::State& state, LookupOrder order, int cells) {
  const QnVIStore& store = Opaque<const QnVIStore>(RowImportanceStore(cells));
  const QnImportanceAlgorithm algorithm;
  const QnVImportanceAlgorithm& decision =
      Opaque<const QnVImportanceAlgorithm>(algorithm);
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  const auto cross = [&] {
    const double ipre = store.GetImportance(geometry.Cell(replicas.Next()));
    const double ipost = store.GetImportance(geometry.Cell(replicas.Next()));
    return decision.Calculate(ipre, ipost, 1.);
  };
  for (auto _ : state) {
    QnNsplit_Weight nw = cross();
    benchmark::DoNotOptimize(nw);
  }
  // The row's importances alternate 2 and 3, so every crossing draws once.
  state.counters["draws"] = DrawsPerCall(cross);
  state.SetLabel(Target{CrossingFloorName(order, cells), 0., 1}.Label());
}

[[maybe_unused]] const bool gRegistered = [] {
  for (int cells : kCellCounts) {
    benchmark::RegisterBenchmark(
        RowName("Crossing/Importance", LookupOrder::kCrossing, cells).c_str(),
        ImportanceCrossing, LookupOrder::kCrossing, cells);
  }
  benchmark::RegisterBenchmark(
      RowName("Crossing/Importance", LookupOrder::kPath, kPathCells).c_str(),
      ImportanceCrossing, LookupOrder::kPath, kPathCells);
  return true;
}();

}  // namespace

}  // namespace qnbench
