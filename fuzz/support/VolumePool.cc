#include "VolumePool.hh"

namespace qnfuzz {

VolumePool::VolumePool() = default;

const VolumePool& Pool() {
  static const VolumePool pool;
  return pool;
}

}  // namespace qnfuzz
