// The fragments of docs/host-guide.md, each in a function that gives it what
// it takes from the host; run-consumer-test builds and runs each in a
// program of its own, as it does the README's (readme-fragments.cc). This
// file includes only what its own part uses.
#include <iostream>

#include "QnException.hh"
#include "QnImportanceGenerator.hh"
#include "QnLogicalVolume.hh"
#include "QnSplitLimit.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightAudit.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"

namespace {

int reports = 0;

void Counted(const char* origin, const char* code, QnExceptionSeverity,
             const char* text) {
  std::cerr << "reported: " << origin << ' ' << code << ": " << text << '\n';
  ++reports;
}

// The host's windows: one band below 10, one layer.
QnLogicalVolume worldLV("World"), shieldLV("Shield");
QnVPhysicalVolume world("World", worldLV);
QnVPhysicalVolume shield("Shield", shieldLV, &worldLV);

void AddWindows(QnWeightWindowStore& windows) {
  windows.SetGeneralUpperEnergyBounds({10.0});
  windows.AddLowerWeights(QnGeometryCell(shield, 0), {0.25});
}

// The host's tracking: one history, whose source enters the layer and
// passes its window.
void Track(int, const QnWeightWindowStore& windows,
           const QnWeightWindowAlgorithm& algorithm, QnSplitLimit& limit,
           QnWeightAudit& audit, QnImportanceGenerator& generator) {
  const QnGeometryCell cell(shield, 0);
  limit.BeginHistory();
  generator.BeginHistory();
  const QnImportanceGenerator::Entry entry =
      generator.Enter(QnImportanceGenerator::kNoEntry, cell, 1, 0.5);
  const QnNsplit_Weight nw =
      limit.Apply(algorithm.Calculate(0.5, windows.GetLowerWeight(cell, 1)));
  audit.Record(0.5, nw);
  generator.Score(entry, nw.fN * nw.fW);
  generator.EndHistory();
}

void Threads() {
  const QnExceptionHandler handler = Counted;
  const int threads = 4;
  // fragment threads
  if (generators[0].GetHistories() != threads) ++reports;
}

}  // namespace

int main() {
  Threads();
  return reports == 0 ? 0 : 1;
}
