// Registers cells in both stores and makes one decision with each algorithm,
// through the installed headers and libraries only.
#include <cstdio>
#include <set>
#include <vector>

#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "Qngeombias.hh"
#include "QngeombiasVersion.hh"

int main() {
  QnLogicalVolume worldLogical("World");
  QnLogicalVolume layerLogical("Layer");
  QnVPhysicalVolume world("World", worldLogical);
  QnVPhysicalVolume layer("Layer", layerLogical, &worldLogical);
  const QnGeometryCell outer(world, 0);
  const QnGeometryCell inner(layer, 0);

  QnIStore importances(world);
  importances.AddImportanceGeometryCell(1, outer);
  importances.AddImportanceGeometryCell(2, inner);
  const QnImportanceAlgorithm importanceAlgorithm;
  // Crossing from importance 1 to 2 at weight 1.0 should give two copies of 0.5, so the total
  // weight stays 1.0.
  const QnNsplit_Weight split = importanceAlgorithm.Calculate(
      importances.GetImportance(outer), importances.GetImportance(inner), 1.0);

  QnWeightWindowStore windows(world);
  // One energy bound goes with one lower weight per cell: the 0.25 below holds up to 10.0, which
  // covers the energy 1.0 asked for later.
  windows.SetGeneralUpperEnergyBounds(std::set<double>{10.0});
  windows.AddLowerWeights(inner, std::vector<double>{0.25});
  const QnWeightWindowAlgorithm windowAlgorithm(4, 2, 5);
  // Weight 0.5 lies above the lower weight 0.25 and is expected to pass unchanged, as one copy of
  // 0.5.
  const QnNsplit_Weight passed =
      windowAlgorithm.Calculate(0.5, windows.GetLowerWeight(inner, 1.0));

  std::printf("Qngeombias %s: split %d x %g, window %d x %g\n",
              QNGEOMBIAS_VERSION_STRING, split.fN, split.fW, passed.fN,
              passed.fW);
  // Exact comparison of the weights works because 0.5 is a power of two.
  const bool ok = split.fN == 2 && split.fW == 0.5 && passed.fN == 1 &&
                  passed.fW == 0.5 && QNGEOMBIAS_VERSION_MAJOR == 1;
  return ok ? 0 : 1;
}
