#ifndef QNTOOLS_VOLUMENAMES_HH
#define QNTOOLS_VOLUMENAMES_HH

#include <string_view>
#include <unordered_map>

class QnVPhysicalVolume;

namespace qntools {

// The volumes of a world by name: the world volume and every volume placed
// in it at any depth. Names are viewed in the volumes, which must outlive
// the index and keep their names.
class VolumeNames {
 public:
  explicit VolumeNames(const QnVPhysicalVolume& world);

  // The one volume of that name; null when none has it, and when two
  // different volumes do (`ambiguous` then tells).
  const QnVPhysicalVolume* Find(std::string_view name, bool& ambiguous) const;

 private:
  void Add(const QnVPhysicalVolume& volume);

  // A name held by several volumes maps to null.
  std::unordered_map<std::string_view, const QnVPhysicalVolume*> fVolumes;
};

}  // namespace qntools

#endif
