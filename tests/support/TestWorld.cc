#include "TestWorld.hh"

namespace qntest {

std::vector<QnGeometryCell> TestWorld::Cells(int layers) const {
  std::vector<QnGeometryCell> cells = {Cell(fWorld), Cell(fShield), Cell(fCore),
                                       Cell(fPin)};
  for (int k = 0; k < layers; ++k) cells.push_back(Layer(k));
  return cells;
}

}  // namespace qntest
