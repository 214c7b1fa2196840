// The tools library's calls at every decision, beside a bare copy of the
// decision: a host that wraps each decision in them pays at most 2 ns more.
#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <vector>

#include "Opaque.hh"
#include "QnSplitLimit.hh"
#include "QnWeightAudit.hh"
#include "Target.hh"

namespace qnbench {

namespace {

constexpr double kExcessNs = 2.;

struct DecisionCase {
  const char* row;
  QnNsplit_Weight decision;
};

// Through a limit of 4 particles per decision. The budget of the refused
// row is spent before the loop; the others' lasts far beyond it.
constexpr DecisionCase kApplyCases[] = {
    {"kill", {0, 0.0}},   {"pass", {1, 1.0}},    {"split", {3, 0.5}},
    {"capped", {9, 0.5}}, {"refused", {3, 0.5}},
};

constexpr DecisionCase kRecordCases[] = {
    {"kill", {0, 0.0}},
    {"pass", {1, 1.0}},
    {"split", {3, 1.0 / 3}},
};

// A host calls Apply and Record on one object once per decision, with a
// particle's transport in between; a loop of calls on one object would
// measure instead how long its sums take to pass from one call to the next
// through memory. So each loop takes eight objects in turn, each beside the
// decision it is given, and the floor walks the same slots.
constexpr unsigned kObjects = 8;

template <class T>
struct Slot {
  T object;
  QnNsplit_Weight decision;
};

template <class T>
std::string FloorName();
template <>
std::string FloorName<QnSplitLimit>() {
  return "Floor/DecisionCopy/SplitLimit";
}
template <>
std::string FloorName<QnWeightAudit>() {
  return "Floor/DecisionCopy/WeightAudit";
}

template <class T>
Target CopyTarget() {
  Target target{FloorName<T>()};
  target.maxExcessNs = kExcessNs;
  return target;
}

QnSplitLimit Limit(const DecisionCase& row) {
  const bool refused = std::string(row.row) == "refused";
  QnSplitLimit limit(4, refused ? 1 : LONG_MAX);
  if (refused) limit.Apply({2, 1.0});  // spends the budget
  return limit;
}

// The least that a wrapper of a decision does: read it and hand it on.
template <class T>
void DecisionCopy(benchmark::State& state, T object) {
  std::vector<Slot<T>> objects(kObjects, {object, {3, 0.5}});
  const Slot<T>* slots = Opaque(objects).data();
  unsigned i = 0;
  for (auto _ : state) {
    QnNsplit_Weight nw = slots[i].decision;
    benchmark::DoNotOptimize(nw);
    i = (i + 1) % kObjects;
  }
}

void SplitLimitApply(benchmark::State& state, DecisionCase row) {
  std::vector<Slot<QnSplitLimit>> objects(kObjects, {Limit(row), row.decision});
  Slot<QnSplitLimit>* slots = Opaque(objects).data();
  unsigned i = 0;
  for (auto _ : state) {
    Slot<QnSplitLimit>& slot = slots[i];
    QnNsplit_Weight nw = slot.object.Apply(slot.decision);
    benchmark::DoNotOptimize(nw);
    i = (i + 1) % kObjects;
  }
  state.SetLabel(CopyTarget<QnSplitLimit>().Label());
}

void WeightAuditRecord(benchmark::State& state, DecisionCase row) {
  std::vector<Slot<QnWeightAudit>> objects(kObjects,
                                           {QnWeightAudit(), row.decision});
  Slot<QnWeightAudit>* slots = Opaque(objects).data();
  unsigned i = 0;
  for (auto _ : state) {
    Slot<QnWeightAudit>& slot = slots[i];
    slot.object.Record(1.0, slot.decision);
    QnNsplit_Weight nw = slot.decision;
    benchmark::DoNotOptimize(nw);
    i = (i + 1) % kObjects;
  }
  state.SetLabel(CopyTarget<QnWeightAudit>().Label());
}

[[maybe_unused]] const bool gRegistered = [] {
  benchmark::RegisterBenchmark(FloorName<QnSplitLimit>().c_str(),
                               DecisionCopy<QnSplitLimit>,
                               QnSplitLimit(4, LONG_MAX));
  benchmark::RegisterBenchmark(FloorName<QnWeightAudit>().c_str(),
                               DecisionCopy<QnWeightAudit>, QnWeightAudit());
  for (const DecisionCase& row : kApplyCases) {
    benchmark::RegisterBenchmark(
        (std::string("SplitLimit/Apply/") + row.row).c_str(), SplitLimitApply,
        row);
  }
  for (const DecisionCase& row : kRecordCases) {
    benchmark::RegisterBenchmark(
        (std::string("WeightAudit/Record/") + row.row).c_str(),
        WeightAuditRecord, row);
  }
  return true;
}();

}  // namespace

}  // namespace qnbench
