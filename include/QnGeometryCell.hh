#ifndef QNGEOMETRYCELL_HH
#define QNGEOMETRYCELL_HH

/// \file
/// A cell of the geometry, with its comparisons and its printer.

#include <iosfwd>

class QnVPhysicalVolume;

/// A cell of the geometry: a placed volume, held by address and never owned,
/// and a replica number. Cells are equal when both agree; the volume's name
/// plays no part.
class QnGeometryCell {
 public:
  /// The cell of that volume (by address) and replica number.
  QnGeometryCell(const QnVPhysicalVolume& aPhysicalVolume, int aReplicaNumber)
      : fPhysicalVolume(&aPhysicalVolume), fReplicaNumber(aReplicaNumber) {}

  /// The very volume given at construction.
  const QnVPhysicalVolume& GetPhysicalVolume() const {
    return *fPhysicalVolume;
  }
  /// The replica number given at construction.
  int GetReplicaNumber() const { return fReplicaNumber; }

 private:
  const QnVPhysicalVolume* fPhysicalVolume;
  int fReplicaNumber;
};

/// True when both cells have the same volume object and replica number.
inline bool operator==(const QnGeometryCell& k1, const QnGeometryCell& k2) {
  return &k1.GetPhysicalVolume() == &k2.GetPhysicalVolume() &&
         k1.GetReplicaNumber() == k2.GetReplicaNumber();
}

/// The negation of operator==.
inline bool operator!=(const QnGeometryCell& k1, const QnGeometryCell& k2) {
  return !(k1 == k2);
}

/// Writes "Volume name = <name>, Replica number = <n>", with no line end.
std::ostream& operator<<(std::ostream& out, const QnGeometryCell& cell);

#endif
