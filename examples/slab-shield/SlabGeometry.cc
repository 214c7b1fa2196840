/*
 * Maps between region numbers and geometry cells. The constructor stores the cells in region
 * order, so Cell can index by region + 1, and Region goes the other way by comparing volume
 * addresses and replica numbers.
 */
#include "SlabGeometry.hh"

namespace slabshield {

namespace {
constexpr int kBeforeReplica = 0;
constexpr int kBehindReplica = 1;
}  // namespace

SlabGeometry::SlabGeometry(int layers)
    : fLayers(layers),
      fWorldLogical("World"),
      fShieldLogical("Shield"),
      fWorld("World", fWorldLogical),
      fShield("Shield", fShieldLogical, &fWorldLogical) {
  // Two more than the layers: with 3 layers, index 0 is before, 1 to 3 the layers and 4 behind.
  fCells.reserve(static_cast<std::size_t>(layers) + 2);
  fCells.emplace_back(fWorld, kBeforeReplica);
  for (int k = 0; k < layers; ++k) fCells.emplace_back(fShield, k);
  fCells.emplace_back(fWorld, kBehindReplica);
}

int SlabGeometry::Region(const QnGeometryCell& cell) const {
  const int replica = cell.GetReplicaNumber();
  if (&cell.GetPhysicalVolume() == &fShield) {
    if (replica >= 0 && replica < fLayers) return replica;
  } else if (&cell.GetPhysicalVolume() == &fWorld) {
    if (replica == kBeforeReplica) return -1;
    if (replica == kBehindReplica) return fLayers;
  }
  return fLayers + 1;
}

}  // namespace slabshield
