#ifndef SLABSHIELD_SLABGEOMETRY_HH
#define SLABSHIELD_SLABGEOMETRY_HH

#include <vector>

#include "QnGeometryCell.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace slabshield {

// The world and the shield placed in it. The shield's layers are the cells
// (shield, 0) .. (shield, N-1); the vacuum before the shield (x < 0) is the
// cell (world, 0) and the vacuum behind it (x > L) the cell (world, 1).
// Regions are numbered -1 (before), 0 .. N-1 (the layers) and N (behind).
class SlabGeometry {
 public:
  explicit SlabGeometry(int layers);
  SlabGeometry(const SlabGeometry&) = delete;
  SlabGeometry& operator=(const SlabGeometry&) = delete;

  const QnVPhysicalVolume& World() const { return fWorld; }
  const QnVPhysicalVolume& Shield() const { return fShield; }
  int Layers() const { return fLayers; }

  // The cell of a region, -1 .. N.
  const QnGeometryCell& Cell(int region) const { return fCells[region + 1]; }
  // The region -1 .. N of a cell; N + 1 for a cell that is none of them.
  int Region(const QnGeometryCell& cell) const;

 private:
  int fLayers;
  // Logical volumes first: placed volumes leave their mother on destruction.
  QnLogicalVolume fWorldLogical;
  QnLogicalVolume fShieldLogical;
  QnVPhysicalVolume fWorld;
  QnVPhysicalVolume fShield;
  std::vector<QnGeometryCell> fCells;
};

}  // namespace slabshield

#endif
