// Audits one decision of the library's importance algorithm and learns the
// windows of a two-cell world with the tools library, through the installed
// headers and libraries only.
#include <iostream>

#include "QnImportanceAlgorithm.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "QngeombiasTools.hh"

int main() {
  const QnImportanceAlgorithm algorithm;
  QnWeightAudit audit;
  audit.Record(1.0, algorithm.Calculate(1, 2, 1.0));
  std::cout << "QngeombiasTools: " << audit;
  bool ok = audit.GetDecisions() == 1 && audit.GetWeightOut() == 1.0;

  QnLogicalVolume worldLV("World"), shieldLV("Shield");
  QnVPhysicalVolume world("World", worldLV),
      shield("Shield", shieldLV, &worldLV);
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
  ok = ok && windows.GetLowerWeight(layer, 1) == 0.125;
  return ok ? 0 : 1;
}
