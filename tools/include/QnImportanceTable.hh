#ifndef QNIMPORTANCETABLE_HH
#define QNIMPORTANCETABLE_HH

/// \file
/// The importances of a filled store, read-only, for many threads at once.

#include <vector>

#include "QnGeometryCell.hh"
#include "QnString.hh"
#include "QnTableCursor.hh"
#include "QnTableIndex.hh"

class QnIStore;
class QnVPhysicalVolume;

/// The importances of a QnIStore, copied once and never changed, so that any
/// number of threads look them up at once without a lock, each with a
/// QnTableCursor of its own. Every answer, and every report, is the store's:
/// the same importance bit for bit, 0 and the store's message for a cell it
/// does not hold (origin "QnImportanceTable::Error()", code "GeomBias0002",
/// QnFatalError). Importances are held in arrays indexed through
/// QnTableIndex: a voxel mesh is found in constant time, other cells by a
/// search. A lookup allocates nothing, takes no lock and touches no atomic
/// unless it reports.
///
///     const QnImportanceTable table(store);   // once, after filling it
///     QnTableCursor cursor;                    // in each thread
///     const double ipost = table.GetImportance(cell, cursor);
class QnImportanceTable {
 public:
  /// A copy of the store's importances, through its read-only accessors,
  /// for its world volume, which must outlive the table. Throws what an
  /// allocation throws; the store is not changed.
  explicit QnImportanceTable(const QnIStore& store);

  /// The store's GetImportance: the importance as stored; for a cell not in
  /// the table, the store's report with every cell and importance, and 0.
  /// No world check.
  double GetImportance(const QnGeometryCell& cell, QnTableCursor& cursor) const;
  /// The store's IsKnown: whether the cell's volume is in the world (asked
  /// of the world's logical volume at every call, the world itself
  /// excepted) and the cell is in the table. Reports nothing.
  bool IsKnown(const QnGeometryCell& cell, QnTableCursor& cursor) const;
  /// The store's world volume.
  const QnVPhysicalVolume& GetWorldVolume() const;

 private:
  [[gnu::cold, gnu::noinline]] double Missing(const QnGeometryCell& cell) const;
  void Error(const QnString& message) const;

  QnTableIndex fIndex;
  std::vector<double> fImportances;  // by slot
};

#endif
