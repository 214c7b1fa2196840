/*
 * Prints a cell, reading the name through the stored address, so the volume must still exist.
 */
#include "QnGeometryCell.hh"

#include <ostream>

#include "QnVPhysicalVolume.hh"

std::ostream& operator<<(std::ostream& out, const QnGeometryCell& cell) {
  out << "Volume name = " << cell.GetPhysicalVolume().GetName() << ", "
      << "Replica number = " << cell.GetReplicaNumber();
  return out;
}
