#ifndef QNTABLEINDEX_HH
#define QNTABLEINDEX_HH

/// \file
/// Which slot of a read-only table holds a cell: the layout that
/// QnWeightWindowTable and QnImportanceTable share.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnTableCursor.hh"

class QnVPhysicalVolume;

/// Gives each cell of a table a slot, the place of its values in the
/// table's arrays. The cells of one volume whose replica numbers fill a
/// range densely (at least half of the numbers in it) take one slot per
/// number of the range, so a voxel mesh is found by a subtraction; the
/// volume's other cells are kept sorted and searched. Immutable once built:
/// lookups read it only, from any number of threads, and allocate nothing.
class QnTableIndex {
 public:
  /// The slot of a cell that is not in the table.
  static constexpr std::size_t kNoSlot =
      std::numeric_limits<std::size_t>::max();

  /// An index of no cells for the world volume, which is not owned and must
  /// outlive the index.
  explicit QnTableIndex(const QnVPhysicalVolume& world);
  /// The index of `cells`, which must be in ascending order under
  /// QnGeometryCellComp with no two equal (a store's map gives them so).
  /// Slots follow the order of the cells, with a slot left free for each
  /// number missing from a dense range: where none is missing, the i-th
  /// cell's slot is i. Throws std::invalid_argument, before it allocates,
  /// when the cells are out of order or two are equal.
  QnTableIndex(const QnVPhysicalVolume& world,
               const std::vector<QnGeometryCell>& cells);

  /// The cell's slot, or kNoSlot when it is not in the table. The cursor is
  /// a hint, checked before use, and is left at the cell found.
  std::size_t Find(const QnGeometryCell& cell, QnTableCursor& cursor) const;
  /// The world's answer: true for the world volume itself without asking
  /// its logical volume, else the logical volume's IsAncestor, asked anew at
  /// every call.
  bool IsInWorld(const QnVPhysicalVolume& volume) const;
  /// The world volume given at construction.
  const QnVPhysicalVolume& GetWorldVolume() const { return *fWorld; }

  /// The number of slots: every cell's, and those of the numbers missing
  /// from a dense range.
  std::size_t GetSlotCount() const { return fSlotCount; }
  /// Calls `visit` with each cell and its slot, in ascending order under
  /// QnGeometryCellComp (the order of the cells given; slots ascending).
  void ForEachCell(const std::function<void(const QnGeometryCell&,
                                            std::size_t)>& visit) const;
  /// The values of the cells given at construction, one each in their
  /// order, placed by slot; free slots get `free`. Where no slot is free
  /// the values are handed back as they are, without a copy.
  template <class T>
  std::vector<T> BySlot(std::vector<T> values, const T& free) const;

 private:
  // The cells of one volume: a dense range of replica numbers, and the
  // volume's other cells, below the range and above it, in the sorted
  // array. Their slots run from the lowest replica number up: the cells
  // below the range, the range, the cells above it.
  struct Volume {
    const QnVPhysicalVolume* fVolume;
    std::int64_t fFirst;       // the range's first replica number
    std::uint64_t fCount;      // the range's length
    std::size_t fSlot;         // the slot of its first number
    bool fHoles;               // whether numbers of the range are missing
    std::size_t fSparseBegin;  // the volume's cells in fSparseReplicas
    std::size_t fSparseAbove;  // the first of them above the range
    std::size_t fSparseEnd;
  };

  void AddVolume(const std::vector<QnGeometryCell>& cells, std::size_t begin,
                 std::size_t end);
  // The slot of the cell at fSparseReplicas[j], one of the volume's.
  static std::size_t SparseSlot(const Volume& volume, std::size_t j);
  const Volume* FindVolume(const QnVPhysicalVolume* volume,
                           QnTableCursor& cursor) const;
  std::size_t FindSparse(const Volume& volume, int replica,
                         QnTableCursor& cursor) const;

  const QnVPhysicalVolume* fWorld;
  std::vector<Volume> fVolumes;      // ascending by address
  std::vector<int> fSparseReplicas;  // by volume, each part ascending
  std::vector<bool> fFilled;         // by dense slot, where fHoles
  std::size_t fSlotCount = 0;
};

inline std::size_t QnTableIndex::Find(const QnGeometryCell& cell,
                                      QnTableCursor& cursor) const {
  const Volume* volume = FindVolume(&cell.GetPhysicalVolume(), cursor);
  if (volume == nullptr) return kNoSlot;
  // In 64 bits: INT_MIN and INT_MAX lie 2^32 - 1 apart.
  const auto offset = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(cell.GetReplicaNumber()) - volume->fFirst);
  if (offset < volume->fCount) {
    const std::size_t slot = volume->fSlot + static_cast<std::size_t>(offset);
    if (volume->fHoles && !fFilled[slot]) return kNoSlot;
    return slot;
  }
  return FindSparse(*volume, cell.GetReplicaNumber(), cursor);
}

inline const QnTableIndex::Volume* QnTableIndex::FindVolume(
    const QnVPhysicalVolume* volume, QnTableCursor& cursor) const {
  if (cursor.fVolume < fVolumes.size() &&
      fVolumes[cursor.fVolume].fVolume == volume) {
    return &fVolumes[cursor.fVolume];
  }
  const auto found = std::lower_bound(
      fVolumes.begin(), fVolumes.end(), volume,
      [](const Volume& v, const QnVPhysicalVolume* p) {
        return std::less<const QnVPhysicalVolume*>()(v.fVolume, p);
      });
  if (found == fVolumes.end() || found->fVolume != volume) return nullptr;
  cursor.fVolume = static_cast<std::size_t>(found - fVolumes.begin());
  return &*found;
}

template <class T>
std::vector<T> QnTableIndex::BySlot(std::vector<T> values,
                                    const T& free) const {
  if (values.size() == fSlotCount) return values;
  std::vector<T> bySlot(fSlotCount, free);
  std::size_t i = 0;
  ForEachCell([&](const QnGeometryCell&, std::size_t slot) {
    bySlot[slot] = values[i++];
  });
  return bySlot;
}

#endif
