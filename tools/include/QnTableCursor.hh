#ifndef QNTABLECURSOR_HH
#define QNTABLECURSOR_HH

/// \file
/// Where a thread's last lookup in a read-only table found its cell.

#include <cstddef>

/// Where the last lookup through it found its cell: one per thread, handed
/// to every lookup of QnWeightWindowTable and QnImportanceTable, so that a
/// repeated or neighbouring lookup costs next to nothing. A hint only: every
/// lookup checks it against the table, so a fresh cursor, a copy or one used
/// with another table gives the same answers, only more slowly.
class QnTableCursor {
 public:
  /// A cursor that has found nothing yet.
  QnTableCursor() = default;

 private:
  friend class QnTableIndex;

  std::size_t fVolume = 0;  // the volume's place in the table
  std::size_t fSparse = 0;  // the cell's place among the searched cells
};

#endif
