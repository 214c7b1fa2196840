/*
 * Builds a name index of a volume tree, walking down from the world with an explicit stack instead
 * of recursion. Add marks a name shared by different volumes with null, and Find tells that mark
 * apart from a name that is absent.
 */
#include "VolumeNames.hh"

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace qntools {

VolumeNames::VolumeNames(const QnVPhysicalVolume& world) {
  Add(world);
  // Each logical volume once: one placed several times shares its
  // daughters, which are the same volumes however they are reached.
  std::unordered_set<const QnLogicalVolume*> walked;
  std::vector<const QnLogicalVolume*> pending{world.GetLogicalVolume()};
  while (!pending.empty()) {
    const QnLogicalVolume* logical = pending.back();
    pending.pop_back();
    if (logical == nullptr || !walked.insert(logical).second) continue;
    for (std::size_t i = 0; i < logical->GetNoDaughters(); ++i) {
      const QnVPhysicalVolume* daughter = logical->GetDaughter(i);
      Add(*daughter);
      pending.push_back(daughter->GetLogicalVolume());
    }
  }
}

const QnVPhysicalVolume* VolumeNames::Find(std::string_view name,
                                           bool& ambiguous) const {
  const auto it = fVolumes.find(name);
  ambiguous = it != fVolumes.end() && it->second == nullptr;
  return it != fVolumes.end() ? it->second : nullptr;
}

void VolumeNames::Add(const QnVPhysicalVolume& volume) {
  const auto inserted = fVolumes.emplace(volume.GetName(), &volume);
  // Adding the same volume again changes nothing. Once the entry is null it stays null, since no
  // volume's address equals it, so a third volume of that name cannot claim it.
  if (!inserted.second && inserted.first->second != &volume) {
    inserted.first->second = nullptr;
  }
}

}  // namespace qntools
