#ifndef QNWEIGHTWINDOWSTORE_HH
#define QNWEIGHTWINDOWSTORE_HH

/// \file
/// The weight-window store and its map of cells to energy bands.

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnGeometryCellComp.hh"
#include "QnString.hh"
#include "QnVWeightWindowStore.hh"

/// The energy bands of each cell: upper energy bound -> lower weight bound.
using QnCellLowerWeightMap =
    std::map<QnGeometryCell, std::map<double, double>, QnGeometryCellComp>;

/// Lower weight bounds per cell as a step function of energy. A band covers
/// the energies below its upper bound and at or above the next lower one; the
/// lowest band reaches down without limit. Checks report through QnException
/// and let the operation go on. Lookups move a cached position, so one store
/// serves one thread at a time.
class QnWeightWindowStore : public QnVWeightWindowStore {
 public:
  /// An empty store for the world volume, which is not owned and must
  /// outlive the store.
  explicit QnWeightWindowStore(const QnVPhysicalVolume& worldvolume);
  ~QnWeightWindowStore() override;
  /// Not copyable.
  QnWeightWindowStore(const QnWeightWindowStore&) = delete;
  /// Not assignable.
  QnWeightWindowStore& operator=(const QnWeightWindowStore&) = delete;

  /// The lower weight of the cell's first band whose upper bound exceeds the
  /// energy; 0 for an unregistered cell and -1 where no band holds the energy,
  /// both reported. Makes no world check and allocates nothing on a hit.
  double GetLowerWeight(const QnGeometryCell& gCell,
                        double partEnergy) const override;
  /// False for a cell outside the world, even if it was registered.
  bool IsKnown(const QnGeometryCell& gCell) const override;
  const QnVPhysicalVolume& GetWorldVolume() const override;

  /// Replaces the upper energy bounds that AddLowerWeights uses; registered
  /// cells keep their bands.
  void SetGeneralUpperEnergyBounds(
      const std::set<double, std::less<double>>& enBounds);
  /// Registers the cell with one lower weight per general bound, in ascending
  /// order of the bounds; replaces the bands of a cell already registered.
  void AddLowerWeights(const QnGeometryCell& gCell,
                       const std::vector<double>& lowerWeights);
  /// Registers the cell with bands of its own; replaces those of a cell
  /// already registered.
  void AddUpperEboundLowerWeightPairs(
      const QnGeometryCell& gCell,
      const std::map<double, double, std::less<double>>& enWeMap);
  /// Every registered cell with its bands, in the map's order: a read-only
  /// view for code that saves or inspects the store.
  const QnCellLowerWeightMap& GetCellLowerWeightMap() const;

 private:
  bool IsInWorld(const QnVPhysicalVolume& aVolume) const;
  /// Points fInternalIterator at the cell's entry, or at the map's end when
  /// it is absent: the remembered entry, then its neighbour on the cell's
  /// side, are tried before a search. Inline, as it is on every lookup's
  /// path; defined and used in the store's source only.
  inline void SetInternalIterator(const QnGeometryCell& gCell) const;
  void Error(const QnString& message) const;

  const QnVPhysicalVolume& fWorldVolume;
  std::set<double, std::less<double>> fGeneralUpperEnergyBounds;
  QnCellLowerWeightMap fCellLowerWeightMap;
  mutable QnCellLowerWeightMap::const_iterator fInternalIterator;
};

#endif
