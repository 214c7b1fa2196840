// The read-only tables beside the stores they are built from: their memory
// per cell, random lookups, a particle's walk through a 3-D mesh, eight
// threads sharing one table, and the building of a table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "BenchGeometry.hh"
#include "Fixtures.hh"
#include "Lookups.hh"
#include "Names.hh"
#include "Opaque.hh"
#include "QnImportanceTable.hh"
#include "QnTableCursor.hh"
#include "QnVIStore.hh"
#include "QnVWeightWindowStore.hh"
#include "QnWeightWindowTable.hh"
#include "Target.hh"

namespace qnbench {

namespace {

constexpr int kTableCells[] = {1000, 100000, 1000000};
constexpr int kTableBands[] = {1, 10};
constexpr int kLargest = 1000000;
constexpr int kThreads = 8;
// Fewer repetitions than the rest of the run, to keep it short: each
// figure here is far from its target but for building and the threads.
constexpr int kRepetitions = 10;
// A build of a million cells takes up to a tenth of a second.
constexpr int kLargeBuildRepetitions = 5;

// A table may hold at most a quarter of its store's bytes per cell.
constexpr double kMemoryRatio = 0.25;
// A random lookup among a million cells: at most a tenth of the store's.
constexpr double kRandomRatio = 0.1;
// A walk through the mesh: at most 0.3 of the store's.
constexpr double kMeshRatio = 0.3;
// Eight threads on one table do at least 0.9 of eight times the lookups of
// one thread: each thread's CPU time per lookup is at most 1 / 0.9 of one
// thread's alone.
constexpr double kThreadRatio = 1. / 0.9;
// Building a table costs at most twice a walk over the store's map.
constexpr double kBuildRatio = 2.;

std::string Cells(int cells) { return "/cells:" + std::to_string(cells); }
// The run name of a figure registered under `name` with that many
// repetitions: Google Benchmark appends them.
std::string Repeated(const std::string& name, int repetitions) {
  return name + "/repeats:" + std::to_string(repetitions);
}
std::string Bands(int bands) { return "/bands:" + std::to_string(bands); }

// Memory, as the counter "bytes_per_cell"; the loop measures nothing.
void Memory(benchmark::State& state, std::size_t (*bytes)(int, int), int cells,
            int bands, Target target) {
  const double perCell = static_cast<double>(bytes(cells, bands)) / cells;
  for (auto _ : state) benchmark::DoNotOptimize(perCell);
  state.counters["bytes_per_cell"] = perCell;
  if (!target.floor.empty()) state.SetLabel(target.Label());
}

std::size_t WindowStoreBytes(int cells, int bands) {
  return RowWeightWindowStoreBytes(cells, bands);
}
std::size_t WindowTableBytes(int cells, int bands) {
  return RowWeightWindowTableBytes(cells, bands);
}
std::size_t ImportanceStoreBytes(int cells, int) {
  return RowImportanceStoreBytes(cells);
}
std::size_t ImportanceTableBytes(int cells, int) {
  return RowImportanceTableBytes(cells);
}

// Lookups through the interface a host calls, as in Stores.bench.cc.
void StoreLowerWeight(benchmark::State& state, LookupOrder order, int cells,
                      int bands) {
  const QnVWeightWindowStore& store =
      Opaque<const QnVWeightWindowStore>(RowWeightWindowStore(cells, bands));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  Cycle<double> energies(EnergySequence(bands));
  for (auto _ : state) {
    double weight =
        store.GetLowerWeight(geometry.Cell(replicas.Next()), energies.Next());
    benchmark::DoNotOptimize(weight);
  }
}

void StoreImportance(benchmark::State& state, LookupOrder order, int cells) {
  const QnVIStore& store = Opaque<const QnVIStore>(RowImportanceStore(cells));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  for (auto _ : state) {
    double importance = store.GetImportance(geometry.Cell(replicas.Next()));
    benchmark::DoNotOptimize(importance);
  }
}

// Each thread with a cursor of its own, and starting at its own place in
// the sequence.
void TableLowerWeight(benchmark::State& state, LookupOrder order, int cells,
                      int bands, Target target) {
  const QnWeightWindowTable& table =
      Opaque<const QnWeightWindowTable>(RowWeightWindowTable(cells, bands));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  Cycle<double> energies(EnergySequence(bands));
  const std::size_t skip = static_cast<std::size_t>(state.thread_index()) *
                           (kSequenceLength / kThreads);
  for (std::size_t i = 0; i < skip; ++i) {
    replicas.Next();
    energies.Next();
  }
  QnTableCursor cursor;
  for (auto _ : state) {
    double weight = table.GetLowerWeight(geometry.Cell(replicas.Next()),
                                         energies.Next(), cursor);
    benchmark::DoNotOptimize(weight);
  }
  if (state.thread_index() == 0 && !target.floor.empty()) {
    state.SetLabel(target.Label());
  }
}

void TableImportance(benchmark::State& state, LookupOrder order, int cells,
                     Target target) {
  const QnImportanceTable& table =
      Opaque<const QnImportanceTable>(RowImportanceTable(cells));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  Cycle<int> replicas(ReplicaSequence(order, cells));
  QnTableCursor cursor;
  for (auto _ : state) {
    double importance =
        table.GetImportance(geometry.Cell(replicas.Next()), cursor);
    benchmark::DoNotOptimize(importance);
  }
  state.SetLabel(target.Label());
}

// The floor of building: every cell of the store's map and every band.
void WalkWindowStore(benchmark::State& state, int cells, int bands) {
  const QnWeightWindowStore& store = RowWeightWindowStore(cells, bands);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& entry : store.GetCellLowerWeightMap()) {
      sum += entry.first.GetReplicaNumber();
      for (const auto& band : entry.second) sum += band.first + band.second;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void WalkImportanceStore(benchmark::State& state, int cells) {
  const QnIStore& store = RowImportanceStore(cells);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& entry : store.GetCellImportanceMap()) {
      sum += entry.first.GetReplicaNumber() + entry.second;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BuildWindowTable(benchmark::State& state, int cells, int bands,
                      Target target) {
  const QnWeightWindowStore& store =
      Opaque<const QnWeightWindowStore>(RowWeightWindowStore(cells, bands));
  for (auto _ : state) {
    const QnWeightWindowTable table(store);
    benchmark::DoNotOptimize(&table);
  }
  state.SetLabel(target.Label());
}

void BuildImportanceTable(benchmark::State& state, int cells, Target target) {
  const QnIStore& store = Opaque<const QnIStore>(RowImportanceStore(cells));
  for (auto _ : state) {
    const QnImportanceTable table(store);
    benchmark::DoNotOptimize(&table);
  }
  state.SetLabel(target.Label());
}

// Google Benchmark appends "/iterations:1" to the names of the memory rows.
const char* const kOnce = "/iterations:1";

void RegisterMemory() {
  for (int cells : kTableCells) {
    for (int bands : kTableBands) {
      const std::string store =
          "Memory/WeightWindowStore" + Cells(cells) + Bands(bands);
      const std::string storeRun = store + kOnce;
      benchmark::RegisterBenchmark(store.c_str(), Memory, WindowStoreBytes,
                                   cells, bands, Target{})
          ->Iterations(1);
      benchmark::RegisterBenchmark(
          ("Memory/WeightWindowTable" + Cells(cells) + Bands(bands)).c_str(),
          Memory, WindowTableBytes, cells, bands,
          Target{storeRun, kMemoryRatio})
          ->Iterations(1);
    }
    const std::string store = "Memory/IStore" + Cells(cells);
    benchmark::RegisterBenchmark(store.c_str(), Memory, ImportanceStoreBytes,
                                 cells, 0, Target{})
        ->Iterations(1);
    benchmark::RegisterBenchmark(
        ("Memory/ImportanceTable" + Cells(cells)).c_str(), Memory,
        ImportanceTableBytes, cells, 0, Target{store + kOnce, kMemoryRatio})
        ->Iterations(1);
  }
}

void RegisterLookups() {
  for (int cells : kTableCells) {
    const double random = cells == kLargest ? kRandomRatio : 0.;
    for (int bands : kTableBands) {
      const std::string store = RowName("WeightWindowStore/GetLowerWeight",
                                        LookupOrder::kRandom, cells, bands);
      benchmark::RegisterBenchmark(store.c_str(), StoreLowerWeight,
                                   LookupOrder::kRandom, cells, bands)
          ->Repetitions(kRepetitions);
      benchmark::RegisterBenchmark(
          RowName("WeightWindowTable/GetLowerWeight", LookupOrder::kRandom,
                  cells, bands)
              .c_str(),
          TableLowerWeight, LookupOrder::kRandom, cells, bands,
          Target{Repeated(store, kRepetitions), random})
          ->Repetitions(kRepetitions);
    }
  }
  // Importances at the largest size only.
  for (LookupOrder order : {LookupOrder::kRandom, LookupOrder::kMesh}) {
    const std::string store = RowName("IStore/GetImportance", order, kLargest);
    benchmark::RegisterBenchmark(store.c_str(), StoreImportance, order,
                                 kLargest)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(
        RowName("ImportanceTable/GetImportance", order, kLargest).c_str(),
        TableImportance, order, kLargest,
        Target{Repeated(store, kRepetitions),
               order == LookupOrder::kMesh ? kMeshRatio : kRandomRatio})
        ->Repetitions(kRepetitions);
  }
  for (int bands : kTableBands) {
    const std::string store = RowName("WeightWindowStore/GetLowerWeight",
                                      LookupOrder::kMesh, kMeshCells, bands);
    benchmark::RegisterBenchmark(store.c_str(), StoreLowerWeight,
                                 LookupOrder::kMesh, kMeshCells, bands)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(
        RowName("WeightWindowTable/GetLowerWeight", LookupOrder::kMesh,
                kMeshCells, bands)
            .c_str(),
        TableLowerWeight, LookupOrder::kMesh, kMeshCells, bands,
        Target{Repeated(store, kRepetitions), kMeshRatio})
        ->Repetitions(kRepetitions);
  }
}

// Random lookups for the shared rows, in a sequence long enough that each
// run of each thread meets cells of its own: else one thread, which goes
// over the same stretch run after run, would find it warm in the cache,
// and eight threads, each on a stretch of its own, would not.
constexpr std::size_t kLongSequence = std::size_t{1} << 22;
constexpr std::size_t kStretch = std::size_t{1} << 17;

struct LongRandom {
  std::vector<int> replicas;
  std::vector<double> energies;
};

const LongRandom& LongRandomLookups() {
  static const LongRandom lookups = [] {
    std::mt19937 engine(26);
    std::uniform_int_distribution<int> replica(0, kMeshCells - 1);
    std::uniform_real_distribution<double> energy(0., 10.);
    LongRandom l;
    for (std::size_t i = 0; i < kLongSequence; ++i) {
      l.replicas.push_back(replica(engine));
      l.energies.push_back(std::min(energy(engine), std::nextafter(10., 0.)));
    }
    return l;
  }();
  return lookups;
}

std::atomic<std::size_t> gSharedRuns{0};

void SharedRandom(benchmark::State& state, Target target) {
  const QnWeightWindowTable& table =
      Opaque<const QnWeightWindowTable>(RowWeightWindowTable(kMeshCells, 10));
  const BenchGeometry& geometry = BenchGeometry::Instance();
  const LongRandom& lookups = LongRandomLookups();
  std::size_t i = (gSharedRuns.fetch_add(1) * kStretch) & (kLongSequence - 1);
  QnTableCursor cursor;
  for (auto _ : state) {
    double weight = table.GetLowerWeight(geometry.Cell(lookups.replicas[i]),
                                         lookups.energies[i], cursor);
    benchmark::DoNotOptimize(weight);
    i = (i + 1) & (kLongSequence - 1);
  }
  if (state.thread_index() == 0 && !target.floor.empty()) {
    state.SetLabel(target.Label());
  }
}

// The shared table and its sequences, built once by the first thread that
// asks while the others wait (the fixtures are not built safely by several
// threads at once), then the lookups.
void SharedLowerWeight(benchmark::State& state, LookupOrder order,
                       Target target) {
  [[maybe_unused]] static const bool built = [] {
    RowWeightWindowTable(kMeshCells, 10);
    LongRandomLookups();
    ReplicaSequence(LookupOrder::kMesh, kMeshCells);
    EnergySequence(10);
    return true;
  }();
  if (order == LookupOrder::kRandom) {
    SharedRandom(state, target);
  } else {
    TableLowerWeight(state, order, kMeshCells, 10, target);
  }
}

// Google Benchmark appends "/threads:<n>" to the names.
void RegisterThreads() {
  for (LookupOrder order : {LookupOrder::kRandom, LookupOrder::kMesh}) {
    const std::string name =
        RowName("WeightWindowTable/Shared", order, kMeshCells, 10);
    benchmark::RegisterBenchmark(name.c_str(), SharedLowerWeight, order,
                                 Target{})
        ->Threads(1)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(
        name.c_str(), SharedLowerWeight, order,
        Target{Repeated(name, kRepetitions) + "/threads:1", kThreadRatio})
        ->Threads(kThreads)
        ->Repetitions(kRepetitions);
  }
}

void RegisterBuilding() {
  for (int cells : kTableCells) {
    const int repetitions =
        cells == kLargest ? kLargeBuildRepetitions : kRepetitions;
    for (int bands : kTableBands) {
      const std::string walk =
          "Floor/StoreWalk/WeightWindow" + Cells(cells) + Bands(bands);
      benchmark::RegisterBenchmark(walk.c_str(), WalkWindowStore, cells, bands)
          ->Repetitions(repetitions);
      benchmark::RegisterBenchmark(
          ("WeightWindowTable/Build" + Cells(cells) + Bands(bands)).c_str(),
          BuildWindowTable, cells, bands,
          Target{Repeated(walk, repetitions), kBuildRatio})
          ->Repetitions(repetitions);
    }
    const std::string walk = "Floor/StoreWalk/Importance" + Cells(cells);
    benchmark::RegisterBenchmark(walk.c_str(), WalkImportanceStore, cells)
        ->Repetitions(repetitions);
    benchmark::RegisterBenchmark(
        ("ImportanceTable/Build" + Cells(cells)).c_str(), BuildImportanceTable,
        cells, Target{Repeated(walk, repetitions), kBuildRatio})
        ->Repetitions(repetitions);
  }
}

[[maybe_unused]] const bool gRegistered = [] {
  RegisterMemory();
  RegisterLookups();
  RegisterThreads();
  RegisterBuilding();
  return true;
}();

}  // namespace

}  // namespace qnbench
