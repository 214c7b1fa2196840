// What QnImportanceGenerator records along a crossing, Enter at every entry
// and EndHistory at the end of each history, beside the weight-window
// lookup a host makes at the same entries in the same order.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchGeometry.hh"
#include "Fixtures.hh"
#include "Lookups.hh"
#include "Names.hh"
#include "Opaque.hh"
#include "QnImportanceGenerator.hh"
#include "QnWeightWindowStore.hh"
#include "Target.hh"

namespace qnbench {

namespace {

// A history enters this many cells; each call of both benchmarks is one
// history.
constexpr int kEntriesPerHistory = 64;
// Enter, with its share of EndHistory, may take at most this many times the
// lookup.
constexpr double kMaxRatio = 1.5;
// In the one band of both, whose upper bound is 1.
constexpr double kEnergy = 0.5;

std::string LookupName(int cells) {
  return RowName("Generator/GetLowerWeight", LookupOrder::kCrossing, cells);
}

// The cells entered: a particle crossing the row from cell 0 on, wrapping
// at its end, one history after the other.
class Row {
 public:
  explicit Row(int cells) : fCells(cells) {}
  QnGeometryCell Next() {
    const int replica = fNext;
    fNext = fNext + 1 == fCells ? 0 : fNext + 1;
    return BenchGeometry::Instance().Cell(replica);
  }

 private:
  int fCells;
  int fNext = 0;
};

void GetLowerWeight(benchmark::State& state, int cells) {
  const QnWeightWindowStore& store =
      Opaque<const QnWeightWindowStore>(RowWeightWindowStore(cells, 1));
  Row row(cells);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kEntriesPerHistory; ++i) {
      sum += store.GetLowerWeight(row.Next(), kEnergy);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void EnterAndEndHistory(benchmark::State& state, int cells) {
  QnImportanceGenerator generator(BenchGeometry::Instance().World(), {1.});
  QnImportanceGenerator& g = Opaque(generator);
  Row row(cells);
  const auto history = [&] {
    g.BeginHistory();
    QnImportanceGenerator::Entry entry = QnImportanceGenerator::kNoEntry;
    for (int i = 0; i < kEntriesPerHistory; ++i) {
      entry = g.Enter(entry, row.Next(), kEnergy, 1.);
    }
    g.Score(entry, 1.);
    g.EndHistory();
  };
  // Warm: every cell and every pair of cells entered one from the other
  // met, the buffers at their size.
  for (int h = 0; h <= cells / kEntriesPerHistory + 1; ++h) history();
  row = Row(cells);
  for (auto _ : state) history();
  state.SetLabel(Target{LookupName(cells), kMaxRatio}.Label());
}

[[maybe_unused]] const bool gRegistered = [] {
  for (int cells : kCellCounts) {
    benchmark::RegisterBenchmark(LookupName(cells).c_str(), GetLowerWeight,
                                 cells);
    benchmark::RegisterBenchmark(
        RowName("Generator/EnterAndEndHistory", LookupOrder::kCrossing, cells)
            .c_str(),
        EnterAndEndHistory, cells);
  }
  return true;
}();

}  // namespace

}  // namespace qnbench
