#include "QnWeightWindowTable.hh"

#include <cstddef>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "QnException.hh"
#include "QnWeightWindowStore.hh"

QnWeightWindowTable::QnWeightWindowTable(const QnWeightWindowStore& store)
    : fIndex(store.GetWorldVolume()) {
  const QnCellLowerWeightMap& map = store.GetCellLowerWeightMap();
  std::vector<QnGeometryCell> cells;
  cells.reserve(map.size());
  std::vector<Span> spans;
  spans.reserve(map.size());
  // Spans count in 32 bits.
  constexpr std::size_t kMaxBands = std::numeric_limits<std::uint32_t>::max();
  std::size_t bands = 0;
  for (const auto& entry : map) {
    bands += entry.second.size();
    if (bands >= kMaxBands) {
      throw std::length_error(
          "QnWeightWindowTable() - 2^32 - 1 bands or more.");
    }
  }
  fBands.reserve(bands);
  for (const auto& entry : map) {
    const std::size_t begin = fBands.size();
    for (const auto& band : entry.second) {
      fBands.push_back({band.first, band.second});
    }
    cells.push_back(entry.first);
    spans.push_back({static_cast<std::uint32_t>(begin),
                     static_cast<std::uint32_t>(entry.second.size())});
  }
  std::vector<std::size_t> slots;
  fIndex = QnTableIndex(store.GetWorldVolume(), cells, slots);
  fSpans.assign(fIndex.GetSlotCount(), Span{0, 0});
  for (std::size_t i = 0; i < slots.size(); ++i) fSpans[slots[i]] = spans[i];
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
    if (band->fUpper > energy) return band->fLowerWeight;
  }
  return NoBand(energy);
}

bool QnWeightWindowTable::IsKnown(const QnGeometryCell& cell,
                                  QnTableCursor& cursor) const {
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
