// The generator's index of cells: dense ranges of replica numbers in
// arrays, the rest in a hash map.
#include <algorithm>
#include <functional>
#include <utility>

#include "QnImportanceGenerator.hh"

std::size_t QnImportanceGenerator::CellKeyHash::operator()(
    const CellKey& key) const {
  // The replica number passes through unsigned first, so that a negative one changes only the low
  // 32 bits; sign-extended, it would flip the volume's high bits too.
  const std::size_t volume = std::hash<const QnVPhysicalVolume*>()(key.volume);
  return volume * 0x9e3779b97f4a7c15u ^
         static_cast<std::size_t>(static_cast<unsigned>(key.replica));
}

const QnImportanceGenerator::CellIndex::Range*
QnImportanceGenerator::CellIndex::FindRange(
    const QnVPhysicalVolume* volume) const {
  // fRangeOf stays empty until there are more than kScannedRanges ranges, so up to then the scan
  // is the only way to find one.
  if (fRanges.size() <= kScannedRanges) {
    for (const Range& range : fRanges) {
      if (range.volume == volume) return &range;
    }
    return nullptr;
  }
  const auto found = fRangeOf.find(volume);
  return found != fRangeOf.end() ? &fRanges[found->second] : nullptr;
}

QnImportanceGenerator::CellIndex::CellIndex(const CellIndex& other)
    : fRanges(other.fRanges), fRangeOf(other.fRangeOf), fSparse(other.fSparse) {
  // fHot points into the cells of one object's ranges, so a copy looks up its own instead of
  // taking the other's pointer.
  Heat(other.fHot.volume);
}

QnImportanceGenerator::CellIndex& QnImportanceGenerator::CellIndex::operator=(
    const CellIndex& other) {
  if (this != &other) {
    fRanges = other.fRanges;
    fRangeOf = other.fRangeOf;
    fSparse = other.fSparse;
    Heat(other.fHot.volume);
  }
  return *this;
}

QnImportanceGenerator::CellIndex::CellIndex(CellIndex&& other)
    : fRanges(std::move(other.fRanges)),
      fRangeOf(std::move(other.fRangeOf)),
      fSparse(std::move(other.fSparse)),
      fHot(other.fHot) {
  // Moving the vectors leaves their buffers in place, so fHot.cells stays valid here; the source
  // gives it up along with the cells.
  other.fHot = Hot();
}

QnImportanceGenerator::CellIndex& QnImportanceGenerator::CellIndex::operator=(
    CellIndex&& other) {
  if (this != &other) {
    fRanges = std::move(other.fRanges);
    fRangeOf = std::move(other.fRangeOf);
    fSparse = std::move(other.fSparse);
    fHot = other.fHot;
    other.fHot = Hot();
  }
  return *this;
}

void QnImportanceGenerator::CellIndex::Heat(const QnVPhysicalVolume* volume) {
  fHot = Hot();
  fHot.volume = volume;
  if (const Range* range = FindRange(volume)) {
    fHot.first = range->first;
    fHot.size = range->cells.size();
    fHot.cells = range->cells.data();
  }
}

// The hot volume's range is skipped, so -1 means that the cell is absent only to a caller that has
// already looked through fHot's cells.
std::int32_t QnImportanceGenerator::CellIndex::FindElsewhere(
    const CellKey& key) const {
  if (key.volume != fHot.volume) {
    if (const Range* range = FindRange(key.volume)) {
      // A replica number below first wraps to a huge offset, so one comparison refuses both sides:
      // first 10 and replica 7 give -3, far above any size once unsigned.
      const auto offset = static_cast<std::size_t>(
          static_cast<long>(key.replica) - range->first);
      if (offset < range->cells.size() && range->cells[offset] >= 0) {
        return range->cells[offset];
      }
    }
  }
  if (fSparse.empty()) return -1;
  const auto found = fSparse.find(key);
  return found != fSparse.end() ? found->second : -1;
}

void QnImportanceGenerator::CellIndex::Add(const CellKey& key,
                                           std::int32_t index) {
  AddToRange(key, index);
  // The ranges may have moved.
  Heat(fHot.volume);
}

// The key must be new to the index: a second call for a slot of a range would count it twice in
// range->count.
void QnImportanceGenerator::CellIndex::AddToRange(const CellKey& key,
                                                  std::int32_t index) {
  auto* range = const_cast<Range*>(FindRange(key.volume));
  if (range == nullptr) {
    fRanges.push_back(Range{key.volume, key.replica, {index}, 1});
    if (fRanges.size() > kScannedRanges) {
      if (fRangeOf.empty()) {
        for (std::size_t i = 0; i < fRanges.size(); ++i) {
          fRangeOf.emplace(fRanges[i].volume, i);
        }
      } else {
        fRangeOf.emplace(key.volume, fRanges.size() - 1);
      }
    }
    return;
  }
  std::vector<std::int32_t>& cells = range->cells;
  const long last = range->first + static_cast<long>(cells.size()) - 1;
  const long low = std::min<long>(range->first, key.replica);
  const long high = std::max<long>(last, key.replica);
  // Dense: at least half of the range's slots hold a cell.
  const auto span = static_cast<std::size_t>(high - low + 1);
  // With cells 0 to 9 held, replica 37 spans 38 slots, just the limit 2 * 11 + 16, and joins the
  // range; 38 goes to fSparse. It stays there even if the range later grows over it: its slot
  // holds -1, and the lookup falls through to the map.
  if (span > 2 * (range->count + 1) + 16) {
    fSparse.emplace(key, index);
    return;
  }
  if (key.replica > last) {
    const auto size = static_cast<std::size_t>(key.replica - range->first + 1);
    // Grown by an eighth at a time, so that the slack stays small.
    if (size > cells.capacity()) cells.reserve(size + size / 8);
    cells.resize(size, -1);
  } else if (key.replica < range->first) {
    // Room below as well, so that a range filled downwards moves rarely;
    // never below the smallest replica number.
    const long room = std::min<long>(static_cast<long>(span / 8),
                                     key.replica - long{INT32_MIN});
    // With 100 to 179 held, replica 98 gives span 82, room 10 and shift 12: first becomes 88 and
    // the cell takes slot 10. Replicas 97 down to 88 then move nothing.
    const auto shift =
        static_cast<std::size_t>(range->first - key.replica + room);
    cells.insert(cells.begin(), shift, -1);
    range->first -= static_cast<long>(shift);
  }
  cells[static_cast<std::size_t>(key.replica - range->first)] = index;
  ++range->count;
}
