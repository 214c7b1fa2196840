#ifndef QNTEST_TESTWORLD_HH
#define QNTEST_TESTWORLD_HH

#include <vector>

#include "QnGeometryCell.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace qntest {

// The world most tests need: "World", holding "Shield" (depth 1), holding
// "Core" (depth 2), holding "Pin" (depth 3); beside the shield "Slab", whose
// replicas are the layers of a row of cells; and "Outside", a volume placed
// in no world. Volumes keep their addresses for the world's lifetime.
class TestWorld {
 public:
  TestWorld() = default;
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  const QnVPhysicalVolume& World() const { return fWorld; }
  const QnVPhysicalVolume& Shield() const { return fShield; }
  const QnVPhysicalVolume& Core() const { return fCore; }
  const QnVPhysicalVolume& Pin() const { return fPin; }
  const QnVPhysicalVolume& Outside() const { return fOutside; }
  const QnVPhysicalVolume& Slab() const { return fSlab; }
  // Layer k of the slab: its replica k.
  QnGeometryCell Layer(int k) const { return {fSlab, k}; }

  // A cell of a volume and a replica number.
  static QnGeometryCell Cell(const QnVPhysicalVolume& volume, int replica = 0) {
    return {volume, replica};
  }
  // The cells of the world: World, Shield, Core and Pin at replica 0, then
  // the first `layers` layers.
  std::vector<QnGeometryCell> Cells(int layers = 0) const;

 private:
  QnLogicalVolume fWorldLV{"World"};
  QnLogicalVolume fShieldLV{"Shield"};
  QnLogicalVolume fCoreLV{"Core"};
  QnLogicalVolume fPinLV{"Pin"};
  QnLogicalVolume fSlabLV{"Slab"};
  QnLogicalVolume fOutsideLV{"Outside"};
  QnVPhysicalVolume fWorld{"World", fWorldLV};
  QnVPhysicalVolume fShield{"Shield", fShieldLV, &fWorldLV};
  QnVPhysicalVolume fCore{"Core", fCoreLV, &fShieldLV};
  QnVPhysicalVolume fPin{"Pin", fPinLV, &fCoreLV};
  QnVPhysicalVolume fSlab{"Slab", fSlabLV, &fWorldLV};
  QnVPhysicalVolume fOutside{"Outside", fOutsideLV};
};

}  // namespace qntest

#endif
