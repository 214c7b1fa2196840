/*
 * Adds volumes to the fixed test world and lists its cells; added objects are held by pointer, so
 * references handed out earlier survive later additions.
 */
#include "TestWorld.hh"

namespace qntest {

const QnVPhysicalVolume& TestWorld::Add(const QnString& name,
                                        const QnVPhysicalVolume* mother,
                                        const QnVPhysicalVolume* like) {
  QnLogicalVolume* logical =
      like != nullptr ? like->GetLogicalVolume() : nullptr;
  // Reached with null when no model volume is given; otherwise the new volume shares the model's
  // logical volume.
  if (logical == nullptr) {
    fAddedLogical.push_back(std::make_unique<QnLogicalVolume>(name));
    logical = fAddedLogical.back().get();
  }
  fAdded.push_back(std::make_unique<QnVPhysicalVolume>(
      name, *logical,
      mother != nullptr ? mother->GetLogicalVolume() : nullptr));
  return *fAdded.back();
}

std::vector<QnGeometryCell> TestWorld::Cells(int layers) const {
  std::vector<QnGeometryCell> cells = {Cell(fWorld), Cell(fShield), Cell(fCore),
                                       Cell(fPin)};
  for (int k = 0; k < layers; ++k) cells.push_back(Layer(k));
  return cells;
}

}  // namespace qntest
