#include "QnImportanceGenerator.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "QnException.hh"
#include "QnIStore.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"

namespace {

// An entry is the history's tag above the index of its record.
constexpr int kIndexBits = 24;
constexpr std::uint32_t kIndexMask = (std::uint32_t{1} << kIndexBits) - 1;
constexpr std::uint32_t kTagMask = 127;
static_assert(QnImportanceGenerator::kMaxEntriesPerHistory <= kIndexMask,
              "every entry index must fit below the tag");

using Estimate = QnImportanceGenerator::Estimate;
using Basis = QnImportanceGenerator::Basis;
constexpr double kInf = QnImportanceGenerator::kInf;

template <typename T>
QnString Printed(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The root of a squared relative error; +inf where rounding or range left
// no number.
double RelativeError(double squared) {
  if (!std::isfinite(squared)) return kInf;
  return squared > 0 ? std::sqrt(squared) : 0.0;
}

bool Sound(double value, double relativeError, double maxRelativeError) {
  return value > 0 && relativeError <= maxRelativeError;
}

// A lower weight or importance that a store can take; 0 otherwise.
double InRange(double value) {
  return std::isfinite(value) && value > 0 ? value : 0.0;
}

std::uint64_t PairKey(std::int32_t from, std::int32_t to) {
  return (std::uint64_t{static_cast<std::uint32_t>(from)} << 32) |
         static_cast<std::uint32_t>(to);
}

std::pair<std::int32_t, std::int32_t> PairRegions(std::uint64_t key) {
  return {static_cast<std::int32_t>(key >> 32),
          static_cast<std::int32_t>(key & 0xffffffffu)};
}

}  // namespace

std::size_t QnImportanceGenerator::CellKeyHash::operator()(
    const CellKey& key) const {
  const std::size_t volume = std::hash<const QnVPhysicalVolume*>()(key.volume);
  return volume * 0x9e3779b97f4a7c15u ^
         static_cast<std::size_t>(static_cast<unsigned>(key.replica));
}

QnImportanceGenerator::QnImportanceGenerator(
    const QnVPhysicalVolume& worldvolume,
    const std::set<double>& upperEnergyBounds)
    : fWorld(&worldvolume) {
  for (double bound : upperEnergyBounds) {
    if (std::isnan(bound)) {
      Error("QnImportanceGenerator() - Energy bound is NaN; left out.");
      continue;
    }
    fBounds.insert(bound);
  }
  fBandBounds.assign(fBounds.begin(), fBounds.end());
  fBands = fBandBounds.empty() ? 1 : fBandBounds.size();
}

// The reports of the hot paths, built out of line so that the paths carry
// no string.
[[gnu::cold, gnu::noinline]] void QnImportanceGenerator::ReportStranger(
    const char* call, Entry entry, const char* then) const {
  Error(QnString(call) + " - Entry " + Printed(entry) +
        " is not of the current history; " + then + ".");
}

[[gnu::cold, gnu::noinline]] void QnImportanceGenerator::ReportValue(
    const char* text, double value, const char* end) const {
  Error(text + Printed(value) + end);
}

[[gnu::cold, gnu::noinline]] void QnImportanceGenerator::ReportBound() const {
  Error("Enter() - More than " + Printed(fHistoryMaxEntries) +
        " entries in this history; recording stops for it.");
}

[[gnu::cold, gnu::noinline]] void QnImportanceGenerator::ReportOutside(
    const CellKey& key) const {
  Error("Enter() - Cell not in the generator's world: " +
        Printed(QnGeometryCell(*key.volume, key.replica)) + "; recorded.");
}

bool QnImportanceGenerator::InWorld(const QnVPhysicalVolume& world,
                                    const QnVPhysicalVolume& volume) {
  return &volume == &world || world.GetLogicalVolume()->IsAncestor(&volume);
}

bool QnImportanceGenerator::CheckWorld(
    const char* call, const QnVPhysicalVolume& world,
    const std::vector<QnGeometryCell>& cells) const {
  if (&world != fWorld) {
    Error(QnString(call) + " - Store of another world; nothing filled.");
    return false;
  }
  for (const std::vector<QnGeometryCell>* list : {&fCells, &cells}) {
    for (const QnGeometryCell& cell : *list) {
      if (InWorld(world, cell.GetPhysicalVolume())) continue;
      Error(QnString(call) + " - Cell not in the store's world: " +
            Printed(cell) + "; nothing filled.");
      return false;
    }
  }
  return true;
}

void QnImportanceGenerator::BeginHistory() {
  if (fInHistory) {
    Error("BeginHistory() - A history is open; it ends first.");
    EndHistory();
  }
  fInHistory = true;
  fStopped = false;
  fHistoryMaxEntries = fMaxEntries;
  fTag = (fTag + 1) & kTagMask;
  fCount = 0;
}

inline QnImportanceGenerator::Entry QnImportanceGenerator::AddRecord(
    std::int32_t region, std::int32_t parent, double weight) {
  if (fCount == fRecords.size()) {
    fRecords.emplace_back();
    fScores.emplace_back();
  }
  // Filled in place: a record built aside and copied in whole would be read
  // back before its parts are written.
  Record& record = fRecords[fCount];
  record.region = region;
  record.parent = parent;
  record.weight = weight;
  fScores[fCount] = 0.0;
  return static_cast<Entry>((fTag << kIndexBits) |
                            static_cast<std::uint32_t>(fCount++));
}

QnImportanceGenerator::Entry QnImportanceGenerator::Enter(
    Entry from, const QnGeometryCell& cell, double energy, double weight) {
  if (!fInHistory) {
    Error("Enter() - No history is open.");
    return kNoEntry;
  }
  std::int32_t parent = -1;
  if (from != kNoEntry) {
    parent = EntryIndex(from);
    if (parent < 0) {
      ReportStranger("Enter()", from, "taken as no entry");
      from = kNoEntry;
    }
  }
  if (std::isnan(energy)) {
    Error("Enter() - Energy is NaN.");
    return from;
  }
  if (!(weight > 0 && weight < kInf)) {
    ReportValue("Enter() - Weight must be a positive finite number: ", weight,
                ".");
    return from;
  }
  const std::size_t band = Band(energy);
  if (band == fBands || fStopped) return from;
  // Most often the cell entered is the one lately entered from the region
  // of `from`; the rest goes the long way.
  const CellKey key{&cell.GetPhysicalVolume(), cell.GetReplicaNumber()};
  if (parent < 0 || static_cast<long>(fCount) >= fHistoryMaxEntries) {
    return EnterSearched(from, parent, key, band, weight);
  }
  const std::int32_t parentRegion =
      fRecords[static_cast<std::size_t>(parent)].region;
  const Link& link = fLinks[static_cast<std::size_t>(parentRegion)];
  if (link.volume != key.volume || link.replica != key.replica) {
    return EnterSearched(from, parent, key, band, weight);
  }
  const std::int32_t region = RegionOf(link.cell, band);
  if (region == parentRegion) return from;
  NotePair(parentRegion, region);
  return AddRecord(region, parent, weight);
}

QnImportanceGenerator::Entry QnImportanceGenerator::EnterSearched(
    Entry from, std::int32_t parent, const CellKey& key, std::size_t band,
    double weight) {
  const std::int32_t known = FindCell(key);
  const std::int32_t parentRegion =
      parent >= 0 ? fRecords[static_cast<std::size_t>(parent)].region : -1;
  if (known >= 0 && RegionOf(known, band) == parentRegion) return from;
  if (static_cast<long>(fCount) >= fHistoryMaxEntries) {
    fStopped = true;
    ReportBound();
    return from;
  }
  if (known < 0 && !InWorld(*fWorld, *key.volume)) ReportOutside(key);
  const std::int32_t index = known >= 0 ? known : CellIndex(key);
  const std::int32_t region = RegionOf(index, band);
  if (parentRegion >= 0) {
    Link& link = fLinks[static_cast<std::size_t>(parentRegion)];
    link.volume = key.volume;
    link.replica = key.replica;
    link.cell = index;
    NotePair(parentRegion, region);
  }
  return AddRecord(region, parent, weight);
}

void QnImportanceGenerator::Score(Entry entry, double value) {
  if (!fInHistory) {
    Error("Score() - No history is open.");
    return;
  }
  std::int32_t index = -1;
  bool sound = true;
  if (entry != kNoEntry) {
    index = EntryIndex(entry);
    if (index < 0) {
      ReportStranger("Score()", entry, "nothing credited");
      sound = false;
    }
  }
  if (!(value >= 0 && value < kInf)) {
    ReportValue("Score() - Value must be a finite number of 0 or more: ", value,
                ".");
    sound = false;
  }
  if (sound && index >= 0) fScores[static_cast<std::size_t>(index)] += value;
}

void QnImportanceGenerator::EndHistory() {
  if (!fInHistory) {
    Error("EndHistory() - No history is open.");
    return;
  }
  // An entry comes after the one it was made from, so going backwards each
  // record holds its whole line's scores by the time it is reached. What a
  // record passes to the one just before it is carried in `carry`, so that
  // a line of one particle does not wait on memory from record to record.
  // The buffers do not move in the loop.
  const Record* records = fRecords.data();
  double* scores = fScores.data();
  Region* regions = fRegions.data();
  double carry = 0;
  for (std::size_t i = fCount; i-- > 0;) {
    const Record& record = records[i];
    const double score = scores[i] + carry;
    carry = 0;
    Region& region = regions[record.region];
    if (region.historyW == 0) fTouched.push_back(record.region);
    region.historyW += record.weight;
    region.historyS += score;
    ++region.entries;
    if (record.parent >= 0) {
      const auto parent = static_cast<std::size_t>(record.parent);
      if (parent + 1 == i) {
        carry = score;
      } else {
        scores[parent] += score;
      }
    }
  }
  for (std::int32_t touched : fTouched) {
    Region& region = fRegions[static_cast<std::size_t>(touched)];
    const double w = region.historyW;
    const double s = region.historyS;
    region.w += w;
    region.w2 += w * w;
    region.s += s;
    region.s2 += s * s;
    region.sw += s * w;
    ++region.histories;
    region.historyW = 0;
    region.historyS = 0;
  }
  fTouched.clear();
  fCount = 0;
  ++fHistories;
  fInHistory = false;
}

QnImportanceGenerator::Estimate QnImportanceGenerator::GetEstimate(
    const QnGeometryCell& cell, double energy) const {
  if (std::isnan(energy)) {
    Error("GetEstimate() - Energy is NaN.");
    return {};
  }
  const std::size_t band = Band(energy);
  const std::int32_t index = FindCell(cell);
  if (band == fBands || index < 0) return {};
  return RegionEstimate(static_cast<std::size_t>(index) * fBands + band);
}

void QnImportanceGenerator::Merge(const QnImportanceGenerator& other) {
  if (&other == this) {
    Error("Merge() - A generator cannot merge itself; nothing merged.");
    return;
  }
  bool sound = true;
  if (other.fWorld != fWorld) {
    Error("Merge() - Generator of another world; nothing merged.");
    sound = false;
  }
  if (other.fBounds != fBounds) {
    Error("Merge() - Generator of other energy bands; nothing merged.");
    sound = false;
  }
  if (!sound) return;
  const std::size_t bands = fBands;
  // Cells registered by an open history of the other have no sums yet.
  std::vector<std::int32_t> cells(other.fCells.size(), -1);
  for (std::size_t c = 0; c < other.fCells.size(); ++c) {
    if (!other.HasSums(c)) continue;
    cells[c] = CellIndex(CellKey{&other.fCells[c].GetPhysicalVolume(),
                                 other.fCells[c].GetReplicaNumber()});
    for (std::size_t b = 0; b < bands; ++b) {
      const Region& from = other.fRegions[c * bands + b];
      Region& to = fRegions[static_cast<std::size_t>(cells[c]) * bands + b];
      to.entries += from.entries;
      to.histories += from.histories;
      to.w += from.w;
      to.w2 += from.w2;
      to.s += from.s;
      to.s2 += from.s2;
      to.sw += from.sw;
    }
  }
  const auto mapped = [&](std::int32_t region) {
    const auto r = static_cast<std::size_t>(region);
    return RegionOf(cells[r / bands], r % bands);
  };
  // Pairs are noted on entry, so the other's open history may have noted
  // some between cells it has no sums of yet.
  for (std::uint64_t key : other.fPairs) {
    const auto regions = PairRegions(key);
    const auto from = static_cast<std::size_t>(regions.first) / bands;
    const auto to = static_cast<std::size_t>(regions.second) / bands;
    if (cells[from] < 0 || cells[to] < 0) continue;
    fPairs.insert(PairKey(mapped(regions.first), mapped(regions.second)));
  }
  fHistories += other.fHistories;
}

void QnImportanceGenerator::FillImportances(
    QnIStore& store, const std::vector<QnGeometryCell>& cells,
    const QnGeometryCell& reference, Basis basis) const {
  const std::int32_t ref = CheckFill(
      "FillImportances()", store.GetCellImportanceMap().empty(), reference);
  if (ref < 0 ||
      !CheckWorld("FillImportances()", store.GetWorldVolume(), cells)) {
    return;
  }

  // The cell's sums over its bands, and its own measure: S/W or W/N.
  const std::size_t bands = fBands;
  const double n = static_cast<double>(fHistories);
  std::vector<double> measure(fCells.size(), 0.0);
  for (std::size_t c = 0; c < fCells.size(); ++c) {
    double w = 0;
    double s = 0;
    for (std::size_t b = 0; b < bands; ++b) {
      w += fRegions[c * bands + b].w;
      s += fRegions[c * bands + b].s;
    }
    measure[c] = InRange(basis == Basis::kScores ? s / w : w / n);
  }
  double norm = measure[static_cast<std::size_t>(ref)];
  if (norm == 0) norm = *std::max_element(measure.begin(), measure.end());
  std::vector<double> importance(fCells.size(), 0.0);
  for (std::size_t c = 0; c < fCells.size(); ++c) {
    if (measure[c] == 0) continue;
    importance[c] = InRange(basis == Basis::kScores ? measure[c] / norm
                                                    : norm / measure[c]);
  }
  // The reference was entered: there is a cell.
  const double largest =
      *std::max_element(importance.begin(), importance.end());
  const double fallback = largest > 0 ? largest : 1.0;
  // Of a cell without an estimate: the largest importance of the cells with
  // one that it was entered from (itself, in another band, has none).
  std::vector<double> entered(fCells.size(), 0.0);
  for (std::uint64_t key : fPairs) {
    const auto regions = PairRegions(key);
    const auto from = static_cast<std::size_t>(regions.first) / bands;
    const auto to = static_cast<std::size_t>(regions.second) / bands;
    entered[to] = std::max(entered[to], importance[from]);
  }
  for (std::size_t c = 0; c < fCells.size(); ++c) {
    if (importance[c] > 0) continue;
    importance[c] = entered[c] > 0 ? entered[c] : fallback;
  }

  for (std::size_t c = 0; c < fCells.size(); ++c) {
    store.AddImportanceGeometryCell(importance[c], fCells[c]);
  }
  for (const QnGeometryCell& cell : NotEntered(cells)) {
    store.AddImportanceGeometryCell(fallback, cell);
  }
}

void QnImportanceGenerator::FillWeightWindows(
    QnWeightWindowStore& store, const std::vector<QnGeometryCell>& cells,
    const QnGeometryCell& reference, double referenceLowerWeight, Basis basis,
    double maxRelativeError) const {
  std::int32_t ref = CheckFill(
      "FillWeightWindows()", store.GetCellLowerWeightMap().empty(), reference);
  if (!(referenceLowerWeight > 0) || !std::isfinite(referenceLowerWeight)) {
    Error(
        "FillWeightWindows() - Reference lower weight must be a positive "
        "finite number: " +
        Printed(referenceLowerWeight) + "; nothing filled.");
    ref = -1;
  }
  if (ref < 0 ||
      !CheckWorld("FillWeightWindows()", store.GetWorldVolume(), cells)) {
    return;
  }

  // Each region's measure, S/W or W/N, where its estimate is sound; else 0.
  const std::size_t bands = fBands;
  std::vector<double> measure(fRegions.size(), 0.0);
  for (std::size_t r = 0; r < fRegions.size(); ++r) {
    const Estimate e = RegionEstimate(r);
    if (basis == Basis::kScores) {
      if (Sound(e.importance, e.importanceRelativeError, maxRelativeError)) {
        measure[r] = e.importance;
      }
    } else if (Sound(e.weightPerHistory, e.weightRelativeError,
                     maxRelativeError)) {
      measure[r] = e.weightPerHistory;
    }
  }
  // The measure each band is normalised on.
  std::vector<double> norm(bands, 0.0);
  const auto refRegion = static_cast<std::size_t>(ref) * bands;
  if (basis == Basis::kScores) {
    double imax = *std::max_element(
        measure.begin() + static_cast<long>(refRegion),
        measure.begin() + static_cast<long>(refRegion + bands));
    if (imax == 0) imax = *std::max_element(measure.begin(), measure.end());
    std::fill(norm.begin(), norm.end(), imax);
  } else {
    for (std::size_t b = 0; b < bands; ++b) {
      norm[b] = measure[refRegion + b];
      if (norm[b] > 0) continue;
      for (std::size_t r = b; r < measure.size(); r += bands) {
        norm[b] = std::max(norm[b], measure[r]);
      }
    }
  }

  std::set<double> bounds = fBounds;
  if (bounds.empty()) bounds.insert(kInf);
  store.SetGeneralUpperEnergyBounds(bounds);
  std::vector<double> lower(bands);
  for (std::size_t c = 0; c < fCells.size(); ++c) {
    for (std::size_t b = 0; b < bands; ++b) {
      const double m = measure[c * bands + b];
      lower[b] = m == 0 ? 0.0
                 : basis == Basis::kScores
                     ? InRange(referenceLowerWeight * (norm[b] / m))
                     : InRange(referenceLowerWeight * (m / norm[b]));
    }
    store.AddLowerWeights(fCells[c], lower);
  }
  std::fill(lower.begin(), lower.end(), 0.0);
  for (const QnGeometryCell& cell : NotEntered(cells)) {
    store.AddLowerWeights(cell, lower);
  }
}

std::int32_t QnImportanceGenerator::CheckFill(
    const char* call, bool empty, const QnGeometryCell& reference) const {
  if (!empty) Error(QnString(call) + " - Store is not empty; nothing filled.");
  const std::int32_t ref = EnteredCell(reference);
  if (ref < 0) {
    Error(QnString(call) + " - Reference cell never entered: " +
          Printed(reference) + "; nothing filled.");
  }
  return empty ? ref : -1;
}

std::vector<QnGeometryCell> QnImportanceGenerator::NotEntered(
    const std::vector<QnGeometryCell>& cells) const {
  std::vector<QnGeometryCell> rest;
  std::unordered_set<CellKey, CellKeyHash> listed;
  for (const QnGeometryCell& cell : cells) {
    const CellKey key{&cell.GetPhysicalVolume(), cell.GetReplicaNumber()};
    if (FindCell(key) < 0 && listed.insert(key).second) rest.push_back(cell);
  }
  return rest;
}

void QnImportanceGenerator::SetMaxEntriesPerHistory(long bound) {
  fMaxEntries = std::clamp(bound, 0L, kMaxEntriesPerHistory);
}

std::size_t QnImportanceGenerator::SearchBand(double energy) const {
  return static_cast<std::size_t>(
      std::upper_bound(fBandBounds.begin(), fBandBounds.end(), energy) -
      fBandBounds.begin());
}

std::int32_t QnImportanceGenerator::CellIndex(const CellKey& key) {
  const auto found = fCellIndex.find(key);
  if (found != fCellIndex.end()) return found->second;
  const auto index = static_cast<std::int32_t>(fCells.size());
  fCells.emplace_back(*key.volume, key.replica);
  fRegions.resize(fRegions.size() + fBands);
  fLinks.resize(fLinks.size() + fBands);
  fCellIndex.emplace(key, index);
  return index;
}

std::int32_t QnImportanceGenerator::FindCell(const QnGeometryCell& cell) const {
  return FindCell(CellKey{&cell.GetPhysicalVolume(), cell.GetReplicaNumber()});
}

std::int32_t QnImportanceGenerator::FindCell(const CellKey& key) const {
  const auto found = fCellIndex.find(key);
  return found != fCellIndex.end() ? found->second : -1;
}

std::int32_t QnImportanceGenerator::EnteredCell(
    const QnGeometryCell& cell) const {
  const std::int32_t index = FindCell(cell);
  return index >= 0 && HasSums(static_cast<std::size_t>(index)) ? index : -1;
}

bool QnImportanceGenerator::HasSums(std::size_t cell) const {
  const auto first = fRegions.begin() + static_cast<long>(cell * fBands);
  return std::any_of(first, first + static_cast<long>(fBands),
                     [](const Region& region) { return region.entries > 0; });
}

std::int32_t QnImportanceGenerator::EntryIndex(Entry entry) const {
  if (entry < 0) return -1;
  const auto bits = static_cast<std::uint32_t>(entry);
  const std::uint32_t index = bits & kIndexMask;
  if ((bits >> kIndexBits) != fTag || index >= fCount) return -1;
  return static_cast<std::int32_t>(index);
}

QnImportanceGenerator::Estimate QnImportanceGenerator::RegionEstimate(
    std::size_t index) const {
  const Region& region = fRegions[index];
  Estimate e;
  e.entries = region.entries;
  e.histories = region.histories;
  if (fHistories == 0) return e;
  const double n = static_cast<double>(fHistories);
  e.weightPerHistory = region.w / n;
  if (!(region.w > 0)) return e;
  // The sum of the squares over the square of the sum, for W and for S.
  const double w2 = region.w2 / region.w / region.w;
  if (fHistories >= 2)
    e.weightRelativeError = RelativeError((n * w2 - 1) / (n - 1));
  if (!std::isfinite(e.weightPerHistory)) e.weightRelativeError = kInf;
  const double importance = region.s / region.w;
  if (!(region.s > 0) || !std::isfinite(importance) || !(importance > 0))
    return e;
  e.importance = importance;
  if (region.histories >= 2) {
    const double s2 = region.s2 / region.s / region.s;
    const double sw = region.sw / region.s / region.w;
    e.importanceRelativeError = RelativeError(s2 + w2 - 2 * sw);
  }
  return e;
}

void QnImportanceGenerator::NewPair(Link& link, std::int32_t from,
                                    std::int32_t to) {
  link.next[1] = link.next[0];
  link.next[0] = to;
  fPairs.insert(PairKey(from, to));
}

void QnImportanceGenerator::Error(const QnString& message) const {
  Error(message.c_str());
}

void QnImportanceGenerator::Error(const char* message) const {
  QnException("QnImportanceGenerator::Error()", "GeomBias0002", QnFatalError,
              message);
}

namespace {

QnString CellLabel(const QnGeometryCell& cell) {
  return cell.GetPhysicalVolume().GetName() + " " +
         std::to_string(cell.GetReplicaNumber());
}

QnString Formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

QnString ErrorText(double relativeError) {
  return std::isfinite(relativeError) ? Formatted("%.4f", relativeError) : "-";
}

// "none", "noisy" or nothing, for one quantity.
const char* Flag(double relativeError) {
  if (!std::isfinite(relativeError)) return "none";
  return relativeError > QnImportanceGenerator::kNoisyRelativeError ? "noisy"
                                                                    : nullptr;
}

// The worst relative error, or the largest ratio, and where it was found.
struct Extreme {
  double value = -1;
  QnString where;
  void Offer(double candidate, const QnString& at) {
    if (candidate > value) {
      value = candidate;
      where = at;
    }
  }
  QnString Text(const char* format) const {
    if (value < 0) return "-";
    return Formatted(format, value) + " (" + where + ")";
  }
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const QnImportanceGenerator& g) {
  const std::size_t bands = g.fBands;
  std::ostringstream text;
  text << "QnImportanceGenerator: " << g.fHistories << " histories, "
       << g.fCells.size() << " cells entered; bands:";
  if (g.fBandBounds.empty()) text << " 0: every energy";
  for (std::size_t b = 0; b < g.fBandBounds.size(); ++b) {
    text << (b == 0 ? " " : "; ") << b << ": ";
    if (b > 0) text << g.fBandBounds[b - 1] << " <= ";
    text << "E < " << g.fBandBounds[b];
  }
  text << '\n';

  // Cells by name and replica number, then in the order first entered.
  std::vector<std::size_t> order(g.fCells.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     const QnGeometryCell& ca = g.fCells[a];
                     const QnGeometryCell& cb = g.fCells[b];
                     if (ca.GetPhysicalVolume().GetName() !=
                         cb.GetPhysicalVolume().GetName()) {
                       return ca.GetPhysicalVolume().GetName() <
                              cb.GetPhysicalVolume().GetName();
                     }
                     return ca.GetReplicaNumber() < cb.GetReplicaNumber();
                   });
  std::size_t width = 4;
  for (const QnGeometryCell& cell : g.fCells) {
    width = std::max(width, CellLabel(cell).size());
  }
  const auto column = [](const QnString& s, std::size_t w) {
    return std::string(s.size() < w ? w - s.size() : 0, ' ') + s;
  };
  const auto regionLabel = [&](std::size_t region) {
    return CellLabel(g.fCells[region / bands]) + ", band " +
           std::to_string(region % bands);
  };
  text << "cell" << std::string(width - 4, ' ') << "  band     entries"
       << "   histories         W/N   rel.err         S/W   rel.err  flags\n";

  long noWeight = 0, noImportance = 0, noisyWeight = 0, noisyImportance = 0;
  Extreme worstWeight, worstImportance;
  std::vector<Estimate> estimates(g.fRegions.size());
  for (std::size_t c : order) {
    for (std::size_t b = 0; b < bands; ++b) {
      const std::size_t region = c * bands + b;
      const Estimate e = g.RegionEstimate(region);
      estimates[region] = e;
      const QnString label = CellLabel(g.fCells[c]);
      text << label << std::string(width - label.size(), ' ')
           << column(std::to_string(b), 6)
           << column(std::to_string(e.entries), 12)
           << column(std::to_string(e.histories), 12)
           << column(Formatted("%.4e", e.weightPerHistory), 12)
           << column(ErrorText(e.weightRelativeError), 10)
           << column(Formatted("%.4e", e.importance), 12)
           << column(ErrorText(e.importanceRelativeError), 10);
      QnString flags;
      const char* weightFlag = Flag(e.weightRelativeError);
      const char* importanceFlag = Flag(e.importanceRelativeError);
      if (weightFlag) flags += QnString("W/N ") + weightFlag;
      if (importanceFlag) {
        flags += (flags.empty() ? "S/W " : ", S/W ") + QnString(importanceFlag);
      }
      if (!flags.empty()) text << "  " << flags;
      text << '\n';
      if (!std::isfinite(e.weightRelativeError)) {
        ++noWeight;
      } else {
        noisyWeight += weightFlag ? 1 : 0;
        worstWeight.Offer(e.weightRelativeError, regionLabel(region));
      }
      if (!std::isfinite(e.importanceRelativeError)) {
        ++noImportance;
      } else {
        noisyImportance += importanceFlag ? 1 : 0;
        worstImportance.Offer(e.importanceRelativeError, regionLabel(region));
      }
    }
  }

  // Lower weights go as 1 / (S/W) or as W/N; the W/N windows of two bands
  // are normalised apart, so only pairs within a band compare.
  Extreme scoresRatio, populationRatio;
  const double noisy = QnImportanceGenerator::kNoisyRelativeError;
  for (std::uint64_t key : g.fPairs) {
    const auto regions = PairRegions(key);
    const Estimate& a = estimates[static_cast<std::size_t>(regions.first)];
    const Estimate& b = estimates[static_cast<std::size_t>(regions.second)];
    const QnString where =
        regionLabel(static_cast<std::size_t>(regions.first)) + " -> " +
        regionLabel(static_cast<std::size_t>(regions.second));
    if (Sound(a.importance, a.importanceRelativeError, noisy) &&
        Sound(b.importance, b.importanceRelativeError, noisy)) {
      scoresRatio.Offer(
          std::max(a.importance / b.importance, b.importance / a.importance),
          where);
    }
    if (regions.first % bands == regions.second % bands &&
        Sound(a.weightPerHistory, a.weightRelativeError, noisy) &&
        Sound(b.weightPerHistory, b.weightRelativeError, noisy)) {
      populationRatio.Offer(std::max(a.weightPerHistory / b.weightPerHistory,
                                     b.weightPerHistory / a.weightPerHistory),
                            where);
    }
  }
  const auto warned = [](const Extreme& ratio) {
    return ratio.Text("%.3g") + (ratio.value > 4 ? ", above 4" : "");
  };
  text << "regions " << g.fRegions.size() << "; without an estimate: W/N "
       << noWeight << ", S/W " << noImportance
       << "; noisy (relative error above " << noisy << "): W/N " << noisyWeight
       << ", S/W " << noisyImportance << '\n'
       << "worst relative error: W/N " << worstWeight.Text("%.4f") << "; S/W "
       << worstImportance.Text("%.4f") << '\n'
       << "largest ratio of lower weights between regions entered one from "
          "the other: S/W basis "
       << warned(scoresRatio) << "; W/N basis " << warned(populationRatio)
       << '\n';
  const std::string result = text.str();
  out.write(result.data(), static_cast<std::streamsize>(result.size()));
  return out;
}
