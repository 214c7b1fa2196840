/*
 * Hangs the slab under the world's logical volume, whose address stays valid because the class
 * cannot be copied.
 */
#include "BenchGeometry.hh"

namespace qnbench {

BenchGeometry::BenchGeometry()
    : fWorldLogical("World"),
      fSlabLogical("Slab"),
      fWorld("World", fWorldLogical),
      fSlab("Slab", fSlabLogical, &fWorldLogical) {}

const BenchGeometry& BenchGeometry::Instance() {
  static const BenchGeometry geometry;
  return geometry;
}

}  // namespace qnbench
