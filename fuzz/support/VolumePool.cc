/*
 * Fills the table of volumes that inputs pick by index, once per process.
 */
#include "VolumePool.hh"

namespace qnfuzz {

// The order must match kInWorld: five volumes in the world, then three outside.
VolumePool::VolumePool()
    : fVolumes{&fWorld.World(),
               &fWorld.Shield(),
               &fWorld.Add("Shield", &fWorld.World(), &fWorld.Shield()),
               &fWorld.Core(),
               &fWorld.Pin(),
               &fWorld.Outside(),
               &fWorld.Add("Far", &fWorld.Outside()),
               &fWorld.Add("World", nullptr, &fWorld.World())} {}

const VolumePool& Pool() {
  static const VolumePool pool;
  return pool;
}

}  // namespace qnfuzz
