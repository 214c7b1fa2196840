#ifndef QNTEST_TESTWORLD_HH
#define QNTEST_TESTWORLD_HH

#include <cstddef>
#include <memory>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace qntest {

// The world most tests need: "World", holding "Shield" (depth 1), holding
// "Core" (depth 2), holding "Pin" (depth 3); a row of `layers` volumes
// "Layer" placed in the world beside them; and "Outside", a volume placed
// in no world. Volumes keep their addresses for the world's lifetime.
class TestWorld {
 public:
  explicit TestWorld(std::size_t layers = 0);
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  const QnVPhysicalVolume& World() const { return fWorld; }
  const QnVPhysicalVolume& Shield() const { return fShield; }
  const QnVPhysicalVolume& Core() const { return fCore; }
  const QnVPhysicalVolume& Pin() const { return fPin; }
  const QnVPhysicalVolume& Outside() const { return fOutside; }
  // Layer k (0 to layers - 1), its own volume.
  const QnVPhysicalVolume& Layer(std::size_t k) const { return *fLayers[k]; }
  std::size_t Layers() const { return fLayers.size(); }

  // A cell of a volume and a replica number.
  static QnGeometryCell Cell(const QnVPhysicalVolume& volume, int replica = 0) {
    return {volume, replica};
  }
  // Every cell of the world at replica 0, the world's first.
  std::vector<QnGeometryCell> Cells() const;

 private:
  QnLogicalVolume fWorldLV{"World"};
  QnLogicalVolume fShieldLV{"Shield"};
  QnLogicalVolume fCoreLV{"Core"};
  QnLogicalVolume fPinLV{"Pin"};
  QnLogicalVolume fLayerLV{"Layer"};
  QnLogicalVolume fOutsideLV{"Outside"};
  QnVPhysicalVolume fWorld{"World", fWorldLV};
  QnVPhysicalVolume fShield{"Shield", fShieldLV, &fWorldLV};
  QnVPhysicalVolume fCore{"Core", fCoreLV, &fShieldLV};
  QnVPhysicalVolume fPin{"Pin", fPinLV, &fCoreLV};
  QnVPhysicalVolume fOutside{"Outside", fOutsideLV};
  std::vector<std::unique_ptr<QnVPhysicalVolume>> fLayers;
};

}  // namespace qntest

#endif
