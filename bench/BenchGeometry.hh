#ifndef QNBENCH_BENCHGEOMETRY_HH
#define QNBENCH_BENCHGEOMETRY_HH

#include "QnGeometryCell.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace qnbench {

// The geometry every benchmark uses: a world holding one replicated slab
// volume. Cell r is replica r of the slab, so a row of n cells is the
// replicas 0 to n-1, and the world check of a cell asks the host's ancestry
// query about the slab (one daughter deep).
class BenchGeometry {
 public:
  BenchGeometry();
  BenchGeometry(const BenchGeometry&) = delete;
  BenchGeometry& operator=(const BenchGeometry&) = delete;

  // The one geometry of the program, built on first use.
  static const BenchGeometry& Instance();

  const QnVPhysicalVolume& World() const { return fWorld; }
  QnGeometryCell Cell(int replica) const { return {fSlab, replica}; }

 private:
  QnLogicalVolume fWorldLogical;
  QnLogicalVolume fSlabLogical;
  QnVPhysicalVolume fWorld;
  QnVPhysicalVolume fSlab;
};

}  // namespace qnbench

#endif
