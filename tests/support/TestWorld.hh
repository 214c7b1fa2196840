#ifndef QNTEST_TESTWORLD_HH
#define QNTEST_TESTWORLD_HH

#include <memory>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnLogicalVolume.hh"
#include "QnString.hh"
#include "QnVPhysicalVolume.hh"
#include "support/CountingLogicalVolume.hh"

namespace qntest {

// The world most tests need: "World", holding "Shield" (depth 1), holding
// "Core" (depth 2), holding "Pin" (depth 3); beside the shield "Slab", whose
// replicas are the layers of a row of cells; and "Outside", a volume placed
// in no world. The world's logical volume counts the ancestry questions it is
// asked. A test adds the further volumes it needs with Add(). Volumes keep
// their addresses for the world's lifetime; the six named here lie in the
// order named (their addresses ascend).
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
  // The world's logical volume, with its count of questions.
  const CountingLogicalVolume& WorldLogical() const { return fWorldLV; }

  // A further volume named `name`, placed in `mother`'s logical volume (none:
  // in no world), of `like`'s logical volume (none: a logical volume of its
  // own, of the same name). It lives as long as the world.
  const QnVPhysicalVolume& Add(const QnString& name,
                               const QnVPhysicalVolume* mother = nullptr,
                               const QnVPhysicalVolume* like = nullptr);

  // A cell of a volume and a replica number.
  static QnGeometryCell Cell(const QnVPhysicalVolume& volume, int replica = 0) {
    return {volume, replica};
  }
  // The cells of the world: World, Shield, Core and Pin at replica 0, then
  // the first `layers` layers.
  std::vector<QnGeometryCell> Cells(int layers = 0) const;

 private:
  CountingLogicalVolume fWorldLV{"World"};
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
  // Added volumes go before their logical volumes.
  std::vector<std::unique_ptr<QnLogicalVolume>> fAddedLogical;
  std::vector<std::unique_ptr<QnVPhysicalVolume>> fAdded;
};

}  // namespace qntest

#endif
