#ifndef QNWEIGHTWINDOWTABLE_HH
#define QNWEIGHTWINDOWTABLE_HH

/// \file
/// The weight windows of a filled store, read-only, for many threads at
/// once.

#include <cstdint>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnString.hh"
#include "QnTableCursor.hh"
#include "QnTableIndex.hh"

class QnVPhysicalVolume;
class QnWeightWindowStore;

/// The energy bands of a QnWeightWindowStore, copied once and never
/// changed, so that any number of threads look them up at once without a
/// lock, each with a QnTableCursor of its own. Every answer, and every
/// report, is the store's: the lower weight of the first band, in the
/// store's order, whose upper bound exceeds the energy, bit for bit; 0 and
/// "GetLowerWitgh() - Cell does not exist!" for a cell not in the table; -1
/// and the store's two-line message where no band holds the energy (origin
/// "QnWeightWindowTable::Error()", code "GeomBias0002", QnFatalError). A
/// cell's bands are a span of one array of (upper bound, lower weight)
/// pairs, found through QnTableIndex: in constant time in a voxel mesh, by a
/// search elsewhere. A lookup allocates nothing, takes no lock and touches
/// no atomic unless it reports.
///
///     const QnWeightWindowTable table(store);  // once, after filling it
///     QnTableCursor cursor;                     // in each thread
///     const double lower = table.GetLowerWeight(cell, energy, cursor);
class QnWeightWindowTable {
 public:
  /// A copy of the store's bands, through its read-only accessors, for its
  /// world volume, which must outlive the table. Throws what an allocation
  /// throws, and std::length_error for 2^32 - 1 bands or more; the store is
  /// not changed.
  explicit QnWeightWindowTable(const QnWeightWindowStore& store);

  /// The store's GetLowerWeight: the lower weight of the cell's first band
  /// whose upper bound is greater than the energy (so not for a NaN energy);
  /// 0 for a cell not in the table and -1 where no band qualifies, both
  /// reported as the store reports them. No world check.
  double GetLowerWeight(const QnGeometryCell& cell, double energy,
                        QnTableCursor& cursor) const;
  /// The store's IsKnown: whether the cell's volume is in the world (asked
  /// of the world's logical volume at every call, the world itself
  /// excepted) and the cell is in the table. Reports nothing.
  bool IsKnown(const QnGeometryCell& cell, QnTableCursor& cursor) const;
  /// The store's world volume.
  const QnVPhysicalVolume& GetWorldVolume() const;

 private:
  // One band: the energies below fUpper, down to the band before it.
  struct Band {
    double fUpper;
    double fLowerWeight;
  };
  // A cell's bands in fBands.
  struct Span {
    std::uint32_t fBegin;
    std::uint32_t fCount;
  };

  [[gnu::cold, gnu::noinline]] double Missing() const;
  [[gnu::cold, gnu::noinline]] double NoBand(double energy) const;
  void Error(const QnString& message) const;

  QnTableIndex fIndex;
  std::vector<Span> fSpans;  // by slot
  std::vector<Band> fBands;  // by cell, in each the store's order
};

#endif
