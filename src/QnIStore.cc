/*
 * Keeps one importance per cell in an ordered map and finds entries through a remembered position.
 * Lookups and updates move that position with SetInternalIterator, then compare it with the map's
 * end to tell a hit from a miss. The updating methods check the value, the world and the
 * registration in turn; as a report may return, they store afterwards in any case.
 */
#include "QnIStore.hh"

#include <cmath>
#include <ostream>
#include <sstream>

#include "QnException.hh"
#include "QnLogicalVolume.hh"
#include "QnNearbyFind.hh"
#include "QnVPhysicalVolume.hh"

namespace {

// A finite number of zero or more; NaN and infinities are not.
bool IsValidImportance(double importance) {
  // The comparison already rejects NaN and negative infinity; isfinite is needed for positive
  // infinity.
  return importance >= 0 && std::isfinite(importance);
}

// Built only when a lookup misses.
QnString MissingCellMessage(const QnGeometryCell& cell,
                            const QnCellImportanceMap& map) {
  // Prints the whole map, so the cost of a miss grows with the number of registered cells.
  std::ostringstream message;
  message << "GetImportance() - Region does not exist!" << '\n'
          << "Geometry cell, " << cell << ", not found in: " << map << ".";
  return message.str();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const QnCellImportanceMap& map) {
  for (const auto& entry : map) {
    out << entry.first << ", importance = " << entry.second << '\n';
  }
  return out;
}

// The iterator is taken from the map, so the map must stay declared before it. Inserting into a
// std::map invalidates no iterators, so the remembered position needs no reset when cells are
// added; erasing entries would break that.
QnIStore::QnIStore(const QnVPhysicalVolume& worldvolume)
    : fWorldVolume(worldvolume), fInternalIterator(fCellImportanceMap.end()) {}

QnIStore::~QnIStore() = default;

double QnIStore::GetImportance(const QnGeometryCell& gCell) const {
  SetInternalIterator(gCell);
  if (fInternalIterator != fCellImportanceMap.end()) {
    return fInternalIterator->second;
  }
  Error(MissingCellMessage(gCell, fCellImportanceMap));
  return 0;
}

bool QnIStore::IsKnown(const QnGeometryCell& gCell) const {
  // Tested first, so a cell registered despite lying outside the world is still unknown, and the
  // remembered position stays put.
  if (!IsInWorld(gCell.GetPhysicalVolume())) return false;
  SetInternalIterator(gCell);
  return fInternalIterator != fCellImportanceMap.end();
}

const QnVPhysicalVolume& QnIStore::GetWorldVolume() const {
  return fWorldVolume;
}

void QnIStore::AddImportanceGeometryCell(double importance,
                                         const QnGeometryCell& gCell) {
  if (!IsValidImportance(importance)) {
    Error("AddImportanceGeometryCell() - Invalid importance value given.");
  }
  if (!IsInWorld(gCell.GetPhysicalVolume())) {
    Error("AddImportanceGeometryCell() - Physical volume not found!");
  }
  SetInternalIterator(gCell);
  if (fInternalIterator != fCellImportanceMap.end()) {
    Error("AddImportanceGeometryCell() - Region already existing!");
  }
  // A fresh search: a reporter that returned may have used the store.
  fCellImportanceMap[gCell] = importance;
}

void QnIStore::AddImportanceGeometryCell(double importance,
                                         const QnVPhysicalVolume& aVolume,
                                         int aRepNum) {
  AddImportanceGeometryCell(importance, QnGeometryCell(aVolume, aRepNum));
}

void QnIStore::ChangeImportance(double importance,
                                const QnGeometryCell& gCell) {
  if (!IsValidImportance(importance)) {
    Error("ChangeImportance() - Invalid importance value given.");
  }
  if (!IsInWorld(gCell.GetPhysicalVolume())) {
    Error("ChangeImportance() - Physical volume not found!");
  }
  SetInternalIterator(gCell);
  if (fInternalIterator == fCellImportanceMap.end()) {
    Error("ChangeImportance() - Region does not exist!");
  }
  // Inserts the cell if it was absent and the report returned: changing an unregistered cell to 2
  // leaves it registered with 2.
  fCellImportanceMap[gCell] = importance;
}

void QnIStore::ChangeImportance(double importance,
                                const QnVPhysicalVolume& aVolume, int aRepNum) {
  ChangeImportance(importance, QnGeometryCell(aVolume, aRepNum));
}

double QnIStore::GetImportance(const QnVPhysicalVolume& aVolume,
                               int aRepNum) const {
  SetInternalIterator(QnGeometryCell(aVolume, aRepNum));
  if (fInternalIterator != fCellImportanceMap.end()) {
    return fInternalIterator->second;
  }
  Error("GetImportance() - Region does not exist!");
  return 0;
}

const QnCellImportanceMap& QnIStore::GetCellImportanceMap() const {
  return fCellImportanceMap;
}

bool QnIStore::IsInWorld(const QnVPhysicalVolume& aVolume) const {
  // IsAncestor searches only the placements below the world's logical volume, so it would not find
  // the world's own placement.
  if (&aVolume == &fWorldVolume) return true;
  // Walks the placement tree anew on each call; a volume outside the world costs a full walk.
  return fWorldVolume.GetLogicalVolume()->IsAncestor(&aVolume);
}

void QnIStore::SetInternalIterator(const QnGeometryCell& gCell) const {
  // The old position serves as the starting hint, so runs of lookups for the same or adjacent
  // cells can skip the full search.
  fInternalIterator =
      QnNearbyFind(fCellImportanceMap, fInternalIterator, gCell);
}

void QnIStore::Error(const QnString& message) const {
  QnException("QnIStore::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}
