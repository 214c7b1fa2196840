// The two decisions, one benchmark per row of their draw tables, with the
// engine CLHEP creates. Paths that draw are measured against one engine
// call; paths that do not must make none.
#include <benchmark/benchmark.h>

#include <string>

#include "CountingEngine.hh"
#include "Names.hh"
#include "Opaque.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "Target.hh"

namespace qnbench {

namespace {

constexpr double kDrawRatio = 1.3;

Target EngineTarget(int draws) {
  return {EngineFloorName(), draws > 0 ? kDrawRatio : 0., draws};
}

struct ImportanceCase {
  const char* row;
  double ipre;
  double ipost;
  int draws;
};

constexpr ImportanceCase kImportanceCases[] = {
    {"no-importance", 1., 0., 0},  // ipost 0 kills at once
    {"split", 1., 2., 0},          // a whole count: {2, 0.5}
    {"split-draw", 2., 5., 1},     // 2 or 3 copies
    {"roulette", 2., 1., 1},       // killed or {1, 2}
    {"equal", 3., 3., 0},          // passes as {1, w}
};

struct WeightWindowCase {
  const char* row;
  double survivalFactor;
  double weight;
  int draws;
};

// Against the window [1, 4] with floor 1/4 and survival weight 2, or 0.5
// for the sure survivor: p = 1.6 is taken as 1, and the draw is made.
constexpr WeightWindowCase kWeightWindowCases[] = {
    {"split", 2., 9., 0},
    {"pass", 2., 2., 0},
    {"roulette", 2., 0.75, 1},
    {"roulette-sure", 0.5, 0.8, 1},
};
constexpr double kLowerWeight = 1.;

void ImportanceCalculate(benchmark::State& state, ImportanceCase row) {
  const QnImportanceAlgorithm algorithm;
  const QnVImportanceAlgorithm& decision =
      Opaque<const QnVImportanceAlgorithm>(algorithm);
  for (auto _ : state) {
    QnNsplit_Weight nw = decision.Calculate(row.ipre, row.ipost, 1.);
    benchmark::DoNotOptimize(nw);
  }
  state.counters["draws"] =
      DrawsPerCall([&] { decision.Calculate(row.ipre, row.ipost, 1.); });
  state.SetLabel(EngineTarget(row.draws).Label());
}

void WeightWindowCalculate(benchmark::State& state, WeightWindowCase row) {
  const QnWeightWindowAlgorithm algorithm(4., row.survivalFactor, 4);
  const QnVWeightWindowAlgorithm& decision =
      Opaque<const QnVWeightWindowAlgorithm>(algorithm);
  for (auto _ : state) {
    QnNsplit_Weight nw = decision.Calculate(row.weight, kLowerWeight);
    benchmark::DoNotOptimize(nw);
  }
  state.counters["draws"] =
      DrawsPerCall([&] { decision.Calculate(row.weight, kLowerWeight); });
  state.SetLabel(EngineTarget(row.draws).Label());
}

[[maybe_unused]] const bool gRegistered = [] {
  for (const ImportanceCase& row : kImportanceCases) {
    benchmark::RegisterBenchmark(
        (std::string("ImportanceAlgorithm/Calculate/") + row.row).c_str(),
        ImportanceCalculate, row);
  }
  for (const WeightWindowCase& row : kWeightWindowCases) {
    benchmark::RegisterBenchmark(
        (std::string("WeightWindowAlgorithm/Calculate/") + row.row).c_str(),
        WeightWindowCalculate, row);
  }
  return true;
}();

}  // namespace

}  // namespace qnbench
