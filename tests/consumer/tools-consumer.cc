// Limits and audits one decision of the library's importance algorithm with
// the tools library, learns the windows of a two-cell world, and saves
// weight windows to a file and loads them back, through the installed
// headers and libraries only.
// Usage: tools-consumer <file to write>
#include <fstream>
#include <iostream>

#include "QnImportanceAlgorithm.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "QngeombiasTools.hh"

namespace {

bool SaveAndLoad(const char* path) {
  QnLogicalVolume worldLV("World"), shieldLV("Shield");
  QnVPhysicalVolume world("World", worldLV);
  QnVPhysicalVolume shield("Shield", shieldLV, &worldLV);
  QnWeightWindowStore saved(world);
  saved.SetGeneralUpperEnergyBounds({1.0, 20.0});
  saved.AddLowerWeights(QnGeometryCell(shield, 3), {0.25, 0.5});
  {
    std::ofstream out(path);
    QnWriteWeightWindows(out, saved);
    if (!out) return false;
  }
  QnWeightWindowStore loaded(world);
  std::ifstream in(path);
  return QnReadWeightWindows(in, loaded) &&
         loaded.GetCellLowerWeightMap() == saved.GetCellLowerWeightMap() &&
         QnMissingCells(loaded, {QnGeometryCell(shield, 3)}).empty();
}

// A read-only table of a store answers as the store does.
bool Table() {
  QnLogicalVolume worldLV("World"), shieldLV("Shield");
  QnVPhysicalVolume world("World", worldLV);
  QnVPhysicalVolume shield("Shield", shieldLV, &worldLV);
  QnWeightWindowStore store(world);
  store.SetGeneralUpperEnergyBounds({1.0, 20.0});
  for (int r = 0; r < 4; ++r) {
    store.AddLowerWeights(QnGeometryCell(shield, r), {0.25 * r, 0.5});
  }
  const QnWeightWindowTable table(store);
  QnTableCursor cursor;
  const QnGeometryCell cell(shield, 3);
  return table.IsKnown(cell, cursor) &&
         table.GetLowerWeight(cell, 0.5, cursor) ==
             store.GetLowerWeight(cell, 0.5);
}

// Two histories that enter the layer with a quarter of the weight that
// enters the world cell: population windows a quarter as high there.
bool Learn() {
  QnLogicalVolume worldLV("World"), shieldLV("Shield");
  QnVPhysicalVolume world("World", worldLV);
  QnVPhysicalVolume shield("Shield", shieldLV, &worldLV);
  const QnGeometryCell outside(world, 0), layer(shield, 0);
  QnImportanceGenerator generator(world);
  for (int h = 0; h < 2; ++h) {
    generator.BeginHistory();
    const auto entry =
        generator.Enter(QnImportanceGenerator::kNoEntry, outside, 1, 1);
    generator.Enter(entry, layer, 1, 0.25);
    generator.EndHistory();
  }
  QnWeightWindowStore windows(world);
  generator.FillWeightWindows(windows, {}, outside, 0.5,
                              QnImportanceGenerator::Basis::kPopulation);
  std::cout << generator;
  return windows.GetLowerWeight(layer, 1) == 0.125;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tools-consumer <file to write>\n";
    return 2;
  }
  const QnImportanceAlgorithm algorithm;
  QnSplitLimit limit(2, 10);
  QnWeightAudit audit;
  limit.BeginHistory();
  // A split into 4 copies of 0.25, capped to 2 of 0.5.
  const QnNsplit_Weight nw = limit.Apply(algorithm.Calculate(1, 4, 1.0));
  audit.Record(1.0, nw);
  std::cout << "QngeombiasTools: " << limit << "QngeombiasTools: " << audit;
  const bool saved = SaveAndLoad(argv[1]);
  std::cout << "QngeombiasTools: weight windows saved to and loaded from "
            << argv[1] << (saved ? "" : ": FAILED") << '\n';
  const bool learnt = Learn();
  const bool tabled = Table();
  const bool ok = nw.fN == 2 && nw.fW == 0.5 &&
                  limit.GetCappedDecisions() == 1 &&
                  audit.GetDecisions() == 1 && audit.GetWeightOut() == 1.0 &&
                  saved && learnt && tabled;
  return ok ? 0 : 1;
}
