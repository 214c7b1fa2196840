#ifndef QNFUZZ_VOLUMEPOOL_HH
#define QNFUZZ_VOLUMEPOOL_HH

#include <cstddef>

#include "QnVPhysicalVolume.hh"
#include "support/TestWorld.hh"

namespace qnfuzz {

// The test world's volumes at depths 0 to 3, with its shield placed a second
// time, and volumes outside it: the unplaced one, one placed in another tree,
// and one that shares the world's logical volume without being placed. Which
// volume lies in the world is written down here, not asked of the volumes.
class VolumePool {
 public:
  static constexpr std::size_t kSize = 8;

  VolumePool();
  VolumePool(const VolumePool&) = delete;
  VolumePool& operator=(const VolumePool&) = delete;

  const QnVPhysicalVolume& World() const { return fWorld.World(); }
  const QnVPhysicalVolume& Volume(std::size_t index) const {
    return *fVolumes[index];
  }
  bool InWorld(std::size_t index) const { return kInWorld[index]; }

 private:
  static constexpr bool kInWorld[kSize] = {true, true,  true,  true,
                                           true, false, false, false};

  qntest::TestWorld fWorld;
  const QnVPhysicalVolume* fVolumes[kSize];
};

// The one pool of the process, so that volume addresses stay the same from
// one input to the next.
const VolumePool& Pool();

}  // namespace qnfuzz

#endif
