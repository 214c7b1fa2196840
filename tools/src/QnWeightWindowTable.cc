/*
 * Flattens a weight window store into arrays for lookup by cell and energy. The constructor copies
 * the bands of all cells end to end into one array and keeps a begin and count per cell, arranged
 * by the index's slots. A lookup goes from cell to slot to span, then scans that span's bands.
 * Later changes to the store's map do not reach the copied bands.
 */
#include "QnWeightWindowTable.hh"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "QnException.hh"
#include "QnWeightWindowStore.hh"

// One walk of the store's map. The bands are reserved for every cell having
// the first one's number of them (up to kGuessedBands): where that holds,
// the array is filled without a copy.
QnWeightWindowTable::QnWeightWindowTable(const QnWeightWindowStore& store)
    : fIndex(store.GetWorldVolume()) {
  const QnCellLowerWeightMap& map = store.GetCellLowerWeightMap();
  std::vector<QnGeometryCell> cells;
  cells.reserve(map.size());
  std::vector<Span> spans;
  spans.reserve(map.size());
  constexpr std::size_t kGuessedBands = 64;
  if (!map.empty()) {
    fBands.reserve(map.size() *
                   std::min(map.begin()->second.size(), kGuessedBands));
  }
  // Spans count in 32 bits.
  constexpr std::size_t kMaxBands = std::numeric_limits<std::uint32_t>::max();
  for (const auto& entry : map) {
    const std::size_t begin = fBands.size();
    // Each earlier pass left begin below kMaxBands, so this subtraction cannot wrap, whereas a
    // 32-bit sum of the two sizes could.
    if (entry.second.size() >= kMaxBands - begin) {
      throw std::length_error(
          "QnWeightWindowTable() - 2^32 - 1 bands or more.");
    }
    for (const auto& band : entry.second) {
      fBands.push_back({band.first, band.second});
    }
    cells.push_back(entry.first);
    spans.push_back({static_cast<std::uint32_t>(begin),
                     static_cast<std::uint32_t>(entry.second.size())});
  }
  if (fBands.capacity() != fBands.size()) fBands.shrink_to_fit();
  fIndex = QnTableIndex(store.GetWorldVolume(), cells);
  // Until here spans[i] belongs to cells[i], in map order; lookups read fSpans by the slot that
  // Find returns, so the spans must be rearranged with the same index.
  fSpans = fIndex.BySlot(std::move(spans), Span{0, 0});
}

double QnWeightWindowTable::GetLowerWeight(const QnGeometryCell& cell,
                                           double energy,
                                           QnTableCursor& cursor) const {
  const std::size_t slot = fIndex.Find(cell, cursor);
  if (slot == QnTableIndex::kNoSlot) return Missing();
  // A walk in the store's order, as the store walks: a NaN energy is below
  // no bound.
  const Span span = fSpans[slot];
  const Band* band = fBands.data() + span.fBegin;
  for (const Band* end = band + span.fCount; band != end; ++band) {
    // Upper bounds are exclusive: with bounds 1 and 10 in that order, energy 1 takes the second
    // band and energy 10 finds none.
    if (band->fUpper > energy) return band->fLowerWeight;
  }
  return NoBand(energy);
}

bool QnWeightWindowTable::IsKnown(const QnGeometryCell& cell,
                                  QnTableCursor& cursor) const {
  // A cell outside the world gives false here, before Find or the cursor is involved.
  if (!fIndex.IsInWorld(cell.GetPhysicalVolume())) return false;
  return fIndex.Find(cell, cursor) != QnTableIndex::kNoSlot;
}

const QnVPhysicalVolume& QnWeightWindowTable::GetWorldVolume() const {
  return fIndex.GetWorldVolume();
}

double QnWeightWindowTable::Missing() const {
  Error("GetLowerWitgh() - Cell does not exist!");
  return 0.;
}

// If QnException returns, the caller gets -1 here but 0 from Missing, which keeps an uncovered
// energy distinct from an unknown cell.
double QnWeightWindowTable::NoBand(double energy) const {
  std::ostringstream message;
  message << "GetLowerWitgh() - Couldn't find lower weight bound." << '\n'
          << "Energy: " << energy << ".";
  Error(message.str());
  return -1.;
}

void QnWeightWindowTable::Error(const QnString& message) const {
  QnException("QnWeightWindowTable::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}
