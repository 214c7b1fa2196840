#include "TestWorld.hh"

namespace qntest {

TestWorld::TestWorld(std::size_t layers) {
  for (std::size_t k = 0; k < layers; ++k) {
    fLayers.push_back(
        std::make_unique<QnVPhysicalVolume>("Layer", fLayerLV, &fWorldLV));
  }
}

std::vector<QnGeometryCell> TestWorld::Cells() const {
  std::vector<QnGeometryCell> cells = {Cell(fWorld), Cell(fShield),
                                       Cell(fCore), Cell(fPin)};
  for (const auto& layer : fLayers) cells.push_back(Cell(*layer));
  return cells;
}

}  // namespace qntest
