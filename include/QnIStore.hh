#ifndef QNISTORE_HH
#define QNISTORE_HH

/// \file
/// The importance store, its map of cells and the map printer.

#include <iosfwd>
#include <map>

#include "QnGeometryCell.hh"
#include "QnGeometryCellComp.hh"
#include "QnString.hh"
#include "QnVIStore.hh"

class QnVPhysicalVolume;

/// The importance of each registered cell, ordered by QnGeometryCellComp.
using QnCellImportanceMap =
    std::map<QnGeometryCell, double, QnGeometryCellComp>;

/// Writes each entry as "<cell>, importance = <importance>" and a newline, in
/// the map's order and the stream's current formatting. Does not flush.
std::ostream& operator<<(std::ostream& out, const QnCellImportanceMap& map);

/// The importances of the cells of one world. Bad arguments are reported and
/// the operation goes on; entries are never removed. Lookups write a cached
/// position, so one store serves one thread at a time.
class QnIStore : public QnVIStore {
 public:
  /// The world volume is not owned and must outlive the store.
  explicit QnIStore(const QnVPhysicalVolume& worldvolume);
  ~QnIStore() override;
  /// Not copyable.
  QnIStore(const QnIStore&) = delete;
  /// Not assignable.
  QnIStore& operator=(const QnIStore&) = delete;

  /// The stored importance, without a world check; an unregistered cell is
  /// reported with the whole map and gives 0. A hit allocates nothing.
  double GetImportance(const QnGeometryCell& gCell) const override;
  /// True when the cell's volume is in the world and the cell is registered.
  /// Reports nothing.
  bool IsKnown(const QnGeometryCell& gCell) const override;
  const QnVPhysicalVolume& GetWorldVolume() const override;

  /// Reports an importance that is not a finite number of zero or more (a
  /// negative one, NaN, infinity), a volume outside the world and a cell
  /// already registered, in that order; then stores the importance anyway.
  void AddImportanceGeometryCell(double importance,
                                 const QnGeometryCell& gCell);
  /// As the cell form, for the cell of (volume, replica number).
  void AddImportanceGeometryCell(double importance,
                                 const QnVPhysicalVolume& aVolume, int aRepNum);
  /// As AddImportanceGeometryCell, but reports a cell not yet registered.
  void ChangeImportance(double importance, const QnGeometryCell& gCell);
  /// As the cell form, for the cell of (volume, replica number).
  void ChangeImportance(double importance, const QnVPhysicalVolume& aVolume,
                        int aRepNum);
  /// The stored importance of (volume, replica number); an unregistered cell
  /// is reported and gives 0. A hit allocates nothing.
  double GetImportance(const QnVPhysicalVolume& aVolume, int aRepNum) const;
  /// Every registered cell with its importance, in the map's order: a
  /// read-only view for code that saves or inspects the store.
  const QnCellImportanceMap& GetCellImportanceMap() const;

 private:
  /// The world itself is in the world without asking its logical volume.
  bool IsInWorld(const QnVPhysicalVolume& aVolume) const;
  /// Points fInternalIterator at the cell's entry, or at the map's end when
  /// it is absent: the remembered entry, then its neighbour on the cell's
  /// side, are tried before a search. Inline, as it is on every lookup's
  /// path; defined and used in the store's source only.
  inline void SetInternalIterator(const QnGeometryCell& gCell) const;
  void Error(const QnString& message) const;

  const QnVPhysicalVolume& fWorldVolume;
  QnCellImportanceMap fCellImportanceMap;
  mutable QnCellImportanceMap::const_iterator fInternalIterator;
};

#endif
