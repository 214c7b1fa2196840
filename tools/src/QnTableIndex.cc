#include "QnTableIndex.hh"

#include <stdexcept>

#include "QnGeometryCellComp.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace {

// Whether a range of `count` cells that spans `span` replica numbers is held
// in an array: at least half of its slots hold a cell.
bool IsDense(std::int64_t span, std::size_t count) {
  return span <= 2 * static_cast<std::int64_t>(count);
}

std::int64_t Replica(const QnGeometryCell& cell) {
  return cell.GetReplicaNumber();
}

}  // namespace

QnTableIndex::QnTableIndex(const QnVPhysicalVolume& world) : fWorld(&world) {}

QnTableIndex::QnTableIndex(const QnVPhysicalVolume& world,
                           const std::vector<QnGeometryCell>& cells)
    : fWorld(&world) {
  const QnGeometryCellComp before;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    if (!before(cells[i - 1], cells[i])) {
      throw std::invalid_argument(
          "QnTableIndex() - cells not in ascending order, or not distinct.");
    }
  }
  std::size_t begin = 0;
  while (begin < cells.size()) {
    const QnVPhysicalVolume* volume = &cells[begin].GetPhysicalVolume();
    std::size_t end = begin + 1;
    while (end < cells.size() && &cells[end].GetPhysicalVolume() == volume) {
      ++end;
    }
    AddVolume(cells, begin, end);
    begin = end;
  }
  fFilled.shrink_to_fit();
  fSparseReplicas.shrink_to_fit();
  fVolumes.shrink_to_fit();
}

// The volume's cells are cells[begin, end), ascending by replica number. Its
// dense range is the longest of the runs that a walk from the lowest number
// up cuts wherever taking the next cell would leave more than half of the
// run's numbers without one.
void QnTableIndex::AddVolume(const std::vector<QnGeometryCell>& cells,
                             std::size_t begin, std::size_t end) {
  std::size_t runBegin = begin, runEnd = begin;
  for (std::size_t first = begin; first < end;) {
    std::size_t last = first + 1;
    while (last < end &&
           IsDense(Replica(cells[last]) - Replica(cells[first]) + 1,
                   last - first + 1)) {
      ++last;
    }
    if (last - first > runEnd - runBegin) {
      runBegin = first;
      runEnd = last;
    }
    first = last;
  }

  Volume v{};
  v.fVolume = &cells[begin].GetPhysicalVolume();
  v.fFirst = Replica(cells[runBegin]);
  v.fCount =
      static_cast<std::uint64_t>(Replica(cells[runEnd - 1]) - v.fFirst + 1);
  v.fSlot = fSlotCount + (runBegin - begin);
  v.fHoles = v.fCount != runEnd - runBegin;
  v.fSparseBegin = fSparseReplicas.size();
  v.fSparseAbove = v.fSparseBegin + (runBegin - begin);
  for (std::size_t i = begin; i < runBegin; ++i) {
    fSparseReplicas.push_back(cells[i].GetReplicaNumber());
  }
  for (std::size_t i = runEnd; i < end; ++i) {
    fSparseReplicas.push_back(cells[i].GetReplicaNumber());
  }
  v.fSparseEnd = fSparseReplicas.size();
  fSlotCount = v.fSlot + static_cast<std::size_t>(v.fCount) +
               (v.fSparseEnd - v.fSparseAbove);
  // Read only for the ranges with holes.
  if (v.fHoles) {
    fFilled.resize(v.fSlot + static_cast<std::size_t>(v.fCount), false);
    for (std::size_t i = runBegin; i < runEnd; ++i) {
      const auto offset =
          static_cast<std::size_t>(Replica(cells[i]) - v.fFirst);
      fFilled[v.fSlot + offset] = true;
    }
  }
  fVolumes.push_back(v);
}

std::size_t QnTableIndex::SparseSlot(const Volume& volume, std::size_t j) {
  if (j < volume.fSparseAbove) return volume.fSlot - (volume.fSparseAbove - j);
  return volume.fSlot + static_cast<std::size_t>(volume.fCount) +
         (j - volume.fSparseAbove);
}

bool QnTableIndex::IsInWorld(const QnVPhysicalVolume& volume) const {
  if (&volume == fWorld) return true;
  return fWorld->GetLogicalVolume()->IsAncestor(&volume);
}

// The cell the cursor found, then the one after it and the one before it,
// then a search, all among the volume's own cells.
std::size_t QnTableIndex::FindSparse(const Volume& volume, int replica,
                                     QnTableCursor& cursor) const {
  const std::size_t begin = volume.fSparseBegin, end = volume.fSparseEnd;
  std::size_t at = end;
  const std::size_t hint = cursor.fSparse;
  if (hint >= begin && hint < end && fSparseReplicas[hint] == replica) {
    at = hint;
  } else if (hint >= begin && hint + 1 < end &&
             fSparseReplicas[hint + 1] == replica) {
    at = hint + 1;
  } else if (hint > begin && hint <= end &&
             fSparseReplicas[hint - 1] == replica) {
    at = hint - 1;
  } else {
    const auto first = fSparseReplicas.begin();
    // Each part, below the range and above it, is ascending.
    const bool above = replica > volume.fFirst;
    const auto low = first + static_cast<std::ptrdiff_t>(
                                 above ? volume.fSparseAbove : begin);
    const auto high =
        first + static_cast<std::ptrdiff_t>(above ? end : volume.fSparseAbove);
    const auto found = std::lower_bound(low, high, replica);
    if (found == high || *found != replica) return kNoSlot;
    at = static_cast<std::size_t>(found - first);
  }
  cursor.fSparse = at;
  return SparseSlot(volume, at);
}

void QnTableIndex::ForEachCell(
    const std::function<void(const QnGeometryCell&, std::size_t)>& visit)
    const {
  for (const Volume& v : fVolumes) {
    const auto sparse = [&](std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j) {
        visit(QnGeometryCell(*v.fVolume, fSparseReplicas[j]), SparseSlot(v, j));
      }
    };
    sparse(v.fSparseBegin, v.fSparseAbove);
    for (std::uint64_t k = 0; k < v.fCount; ++k) {
      const std::size_t slot = v.fSlot + static_cast<std::size_t>(k);
      if (v.fHoles && !fFilled[slot]) continue;
      visit(QnGeometryCell(
                *v.fVolume,
                static_cast<int>(v.fFirst + static_cast<std::int64_t>(k))),
            slot);
    }
    sparse(v.fSparseAbove, v.fSparseEnd);
  }
}
