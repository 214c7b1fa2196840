#ifndef QNFUZZ_VOLUMEPOOL_HH
#define QNFUZZ_VOLUMEPOOL_HH

#include <cstddef>

#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace qnfuzz {

// A world with volumes placed inside it at depths 1 to 3 (one logical volume
// placed twice), and volumes outside it: one unplaced, one placed in another
// tree, and one that shares the world's logical volume without being placed.
// Which volume lies in the world is written down here, not asked of the
// volumes.
class VolumePool {
 public:
  static constexpr std::size_t kSize = 8;

  VolumePool();
  VolumePool(const VolumePool&) = delete;
  VolumePool& operator=(const VolumePool&) = delete;

  const QnVPhysicalVolume& World() const { return fWorld; }
  const QnVPhysicalVolume& Volume(std::size_t index) const {
    return *fVolumes[index];
  }
  bool InWorld(std::size_t index) const { return kInWorld[index]; }

 private:
  static constexpr bool kInWorld[kSize] = {true, true,  true,  true,
                                           true, false, false, false};

  QnLogicalVolume fWorldLV{"World"};
  QnLogicalVolume fShieldLV{"Shield"};
  QnLogicalVolume fCoreLV{"Core"};
  QnLogicalVolume fPinLV{"Pin"};
  QnLogicalVolume fOutsideLV{"Outside"};
  QnLogicalVolume fFarLV{"Far"};
  QnVPhysicalVolume fWorld{"World", fWorldLV};
  QnVPhysicalVolume fShield{"Shield", fShieldLV, &fWorldLV};
  QnVPhysicalVolume fShieldCopy{"Shield", fShieldLV, &fWorldLV};
  QnVPhysicalVolume fCore{"Core", fCoreLV, &fShieldLV};
  QnVPhysicalVolume fPin{"Pin", fPinLV, &fCoreLV};
  QnVPhysicalVolume fOutside{"Outside", fOutsideLV};
  QnVPhysicalVolume fFar{"Far", fFarLV, &fOutsideLV};
  QnVPhysicalVolume fWorldTwin{"World", fWorldLV};
  const QnVPhysicalVolume* const fVolumes[kSize] = {
      &fWorld, &fShield,  &fShieldCopy, &fCore,
      &fPin,   &fOutside, &fFar,        &fWorldTwin};
};

// The one pool of the process, so that volume addresses stay the same from
// one input to the next.
const VolumePool& Pool();

}  // namespace qnfuzz

#endif
