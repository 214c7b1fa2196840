#ifndef QNGEOMETRYCELLCOMP_HH
#define QNGEOMETRYCELLCOMP_HH

/// \file
/// The ordering under which the stores key their maps of cells.

#include <functional>

#include "QnGeometryCell.hh"

/// Orders cells by volume address, then by replica number: a strict weak
/// ordering whose equivalence is operator==.
class QnGeometryCellComp {
 public:
  QnGeometryCellComp() = default;

  /// True when k1 orders before k2.
  bool operator()(const QnGeometryCell& k1, const QnGeometryCell& k2) const {
    const QnVPhysicalVolume* v1 = &k1.GetPhysicalVolume();
    const QnVPhysicalVolume* v2 = &k2.GetPhysicalVolume();
    if (v1 == v2) return k1.GetReplicaNumber() < k2.GetReplicaNumber();
    return std::less<const QnVPhysicalVolume*>()(v1, v2);
  }
};

#endif
