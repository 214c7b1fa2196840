/*
 * Gathers, history by history, the weights with which particles enter cells and the scores
 * credited to those entries, and turns the sums into importances or lower weights for a store.
 * BeginHistory() opens a history, Enter() and Score() append to flat buffers, and EndHistory()
 * walks these backwards to pass scores up to ancestors and add one total per region to the running
 * sums. A region is one cell in one energy band, numbered cell * bands + band; sums, noted pairs
 * and estimates all use that number. Merge() adds another generator's sums, and the fill methods
 * need an empty store of the same world.
 */
#include "QnImportanceGenerator.hh"

#include <algorithm>
#include <climits>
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
// Seven bits of tag above 24 bits of index leave the sign bit clear, so EntryIndex() can refuse
// negative values outright.
constexpr std::uint32_t kTagMask = 127;
static_assert(QnImportanceGenerator::kMaxEntriesPerHistory <= kIndexMask,
              "every entry index must fit below the tag");

using Estimate = QnImportanceGenerator::Estimate;
using Basis = QnImportanceGenerator::Basis;

template <typename T>
QnString Printed(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// A NaN on either side fails the comparison, so a quantity without a usable error counts as
// unsound.
bool Sound(double value, double relativeError, double maxRelativeError) {
  return value > 0 && relativeError <= maxRelativeError;
}

// A lower weight or importance that a store can take; 0 otherwise.
double InRange(double value) {
  // The fill methods divide without testing first: 0/0 gives NaN and s/0 infinity. Both become 0
  // here, which they read as "no estimate".
  return std::isfinite(value) && value > 0 ? value : 0.0;
}

// Going through uint32_t keeps a sign from spreading into the other half. The pair 2 to 5 becomes
// 2 * 2^32 + 5, so sorted keys run by the region left, then by the region entered.
std::uint64_t PairKey(std::int32_t from, std::int32_t to) {
  return (std::uint64_t{static_cast<std::uint32_t>(from)} << 32) |
         static_cast<std::uint32_t>(to);
}

std::pair<std::int32_t, std::int32_t> PairRegions(std::uint64_t key) {
  return {static_cast<std::int32_t>(key >> 32),
          static_cast<std::int32_t>(key & 0xffffffffu)};
}

}  // namespace

// Only the address of the world is kept, so the volume must outlive the generator. Without bounds
// there is still one band, so that region numbers work the same way in both cases.
QnImportanceGenerator::QnImportanceGenerator(
    const QnVPhysicalVolume& worldvolume,
    const std::set<double>& upperEnergyBounds)
    : fWorld(&worldvolume) {
  for (double bound : upperEnergyBounds) {
    // NaN has no place in an ordering; in the bounds it would break both the set and the binary
    // search of SearchBand().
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
  // The world is compared by address first, since it is not a daughter within its own logical
  // volume.
  return &volume == &world || world.GetLogicalVolume()->IsAncestor(&volume);
}

// Covers the cells recorded so far as well as those the caller adds. The fill methods call it
// before they write to the store, so a refused fill leaves the store as it was.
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
    // The open history is closed normally: its records go into the sums and it counts in
    // fHistories.
    EndHistory();
  }
  fInHistory = true;
  fStopped = false;
  // The limit is fixed for the whole history; SetMaxEntriesPerHistory() called in between acts
  // from the next one on.
  fHistoryMaxEntries = fMaxEntries;
  // The new tag lets EntryIndex() refuse entries kept from an earlier history. It runs through 128
  // values, so it tells a history from the 127 before it.
  fTag = (fTag + 1) & kTagMask;
  fCount = 0;
}

// Callers compare fCount with the history's limit first, which keeps the index below the tag. The
// buffers are reused between histories and grow only when a history is longer than those before
// it.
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
  // The slot may still hold a score from an earlier history.
  fScores[fCount] = 0.0;
  // With tag 3 and five records already made, the entry is 3 * 2^24 + 5 = 50331653, and fCount
  // goes on to 6.
  return static_cast<Entry>((fTag << kIndexBits) |
                            static_cast<std::uint32_t>(fCount++));
}

// Returns the entry to pass as `from` next time: a new one if the particle came into another
// region, otherwise `from` itself. A step that is not recorded thus keeps the line of descent
// whole, and later scores go to the last recorded entry.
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
      // Cleared so that the early returns below do not hand the foreign entry back to the caller.
      from = kNoEntry;
    }
  }
  if (std::isnan(energy)) {
    Error("Enter() - Energy is NaN.");
    return from;
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(weight > 0 && weight < kInf)) {
    ReportValue("Enter() - Weight must be a positive finite number: ", weight,
                ".");
    return from;
  }
  const std::size_t band = Band(energy);
  // Band fBands stands for an energy that lies in no band.
  if (band == fBands || fStopped) return from;
  const CellKey key{&cell.GetPhysicalVolume(), cell.GetReplicaNumber()};
  const std::int32_t known = FindCell(key);
  if (key.volume != fIndex.HotVolume()) fIndex.Heat(key.volume);
  if (known < 0) return EnterNew(from, parent, key, band, weight);
  const std::int32_t region = RegionOf(known, band);
  if (parent >= 0) {
    const std::int32_t parentRegion =
        fRecords[static_cast<std::size_t>(parent)].region;
    // Tested before the limit: a particle that stays in its region needs no record, so it cannot
    // stop the recording.
    if (region == parentRegion) return from;
    if (static_cast<long>(fCount) >= fHistoryMaxEntries) {
      fStopped = true;
      ReportBound();
      return from;
    }
    // Noted only once the limit is passed, so that this pair goes with a record that is really
    // made.
    NotePair(parentRegion, region);
  } else if (static_cast<long>(fCount) >= fHistoryMaxEntries) {
    fStopped = true;
    ReportBound();
    return from;
  }
  return AddRecord(region, parent, weight);
}

QnImportanceGenerator::Entry QnImportanceGenerator::EnterNew(
    Entry from, std::int32_t parent, const CellKey& key, std::size_t band,
    double weight) {
  // The limit comes before CellIndexOf(), so a refused entry does not register its cell.
  if (static_cast<long>(fCount) >= fHistoryMaxEntries) {
    fStopped = true;
    ReportBound();
    return from;
  }
  // Reached only for a cell not yet registered, so a known one is not looked up in the geometry
  // again. The foreign cell still gets its sums, but CheckWorld() will refuse a fill because of
  // it.
  if (!InWorld(*fWorld, *key.volume)) ReportOutside(key);
  const std::int32_t region = RegionOf(CellIndexOf(key), band);
  if (parent >= 0) {
    NotePair(fRecords[static_cast<std::size_t>(parent)].region, region);
  }
  return AddRecord(region, parent, weight);
}

// Credits a single record; its ancestors get the value in EndHistory(). Both arguments are checked
// before anything is added, so a call with two errors reports both. With kNoEntry a valid value is
// accepted and credited to nothing.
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
  // NaN and infinity must stay out: once added, either would remain in the sums of the region and
  // of its ancestors.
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
  double carry = 0;
  // fTouched only grows; its first touchedCount hold this history's.
  std::size_t touchedCount = 0;
  // Say records 1 and 2 both have parent 0 and scores 4 and 3. Record 2 adds 3 to scores[0],
  // record 1 directly follows its parent and leaves 4 in `carry`, and record 0 ends with 7 plus
  // its own score. A region entered twice along one line gets the later score with both entries,
  // just as it gets both weights.
  for (std::size_t i = fCount; i-- > 0;) {
    const Record& record = records[i];
    const double score = scores[i] + carry;
    carry = 0;
    // The region's place in fTouched, if this history touched it already;
    // a new one is written whole, never read back just after.
    Next& next = fNext[static_cast<std::size_t>(record.region)];
    const std::uint32_t t = next.touched;
    // next.touched may be left from an earlier history. It counts only if it lies below
    // touchedCount and that place names this very region, which spares clearing fNext after each
    // history.
    if (t < touchedCount && fTouched[t].region == record.region) {
      Touched& touched = fTouched[t];
      ++touched.entries;
      touched.w += record.weight;
      touched.s += score;
    } else {
      if (touchedCount == fTouched.size()) fTouched.emplace_back();
      next.touched = static_cast<std::uint32_t>(touchedCount);
      Touched& touched = fTouched[touchedCount++];
      touched.region = record.region;
      touched.entries = 1;
      touched.w = record.weight;
      touched.s = score;
    }
    if (record.parent >= 0) {
      const auto parent = static_cast<std::size_t>(record.parent);
      if (parent + 1 == i) {
        carry = score;
      } else {
        scores[parent] += score;
      }
    }
  }
  // A history is one sample per region: its entries depend on each other, so their weights and
  // scores are totalled before AddHistory() takes them.
  for (std::size_t t = 0; t < touchedCount; ++t) {
    const Touched& total = fTouched[t];
    const auto index = static_cast<std::size_t>(total.region);
    RegionSums& sums = fRegions[index];
    sums.AddHistory(total.w, total.s);
    const std::uint32_t entries = sums.entries;
    sums.entries += total.entries;
    ++sums.histories;
    // The counters have 32 bits. A sum below its old value has wrapped: 4294967290 + 10 leaves 4.
    // The history counter rises by one, so its wrap shows as 0.
    if (sums.entries < entries || sums.histories == 0) {
      CarryOver(index, sums.entries < entries, sums.histories == 0);
    }
  }
  fCount = 0;
  // Histories without an entry count too, as W/N is taken over all histories ended.
  ++fHistories;
  fInHistory = false;
}

// Covers ended histories only, since an open one reaches the sums in EndHistory(). A cell never
// registered, or an energy in no band, gives a default Estimate.
QnImportanceGenerator::Estimate QnImportanceGenerator::GetEstimate(
    const QnGeometryCell& cell, double energy) const {
  if (std::isnan(energy)) {
    Error("GetEstimate() - Energy is NaN.");
    return {};
  }
  const std::size_t band = Band(energy);
  const std::int32_t index = FindCell(cell);
  if (band == fBands || index < 0) return {};
  return RegionEstimate(static_cast<std::size_t>(RegionOf(index, band)));
}

// Adds the sums, counts and pairs of a generator with the same world object and equal bounds; all
// checks come before the first change. Cells may be numbered differently in the two, so `cells`
// maps the other's index to the one here, with -1 for a cell left out.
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
    // This registers the cell here if it is new, which enlarges fRegions and fNext; the target is
    // therefore looked up by number afterwards.
    cells[c] = CellIndexOf(CellKey{&other.fCells[c].GetPhysicalVolume(),
                                   other.fCells[c].GetReplicaNumber()});
    for (std::size_t b = 0; b < bands; ++b) {
      const std::size_t from = c * bands + b;
      const auto to = static_cast<std::size_t>(RegionOf(cells[c], b));
      fRegions[to].AddSums(other.fRegions[from]);
      AddCounts(to, static_cast<std::uint64_t>(other.Entries(from)),
                static_cast<std::uint64_t>(other.Histories(from)));
    }
  }
  // With 3 bands, region 7 of the other is its cell 2 in band 1; if that cell has index 5 here,
  // the result is 5 * 3 + 1 = 16.
  const auto mapped = [&](std::int32_t region) {
    const auto r = static_cast<std::size_t>(region);
    return RegionOf(cells[r / bands], r % bands);
  };
  // Pairs are noted on entry, so the other's open history may have noted
  // some between cells it has no sums of yet.
  for (std::uint64_t key : other.Pairs()) {
    const auto regions = PairRegions(key);
    const auto from = static_cast<std::size_t>(regions.first) / bands;
    const auto to = static_cast<std::size_t>(regions.second) / bands;
    if (cells[from] < 0 || cells[to] < 0) continue;
    AddPair(mapped(regions.first), mapped(regions.second));
  }
  fHistories += other.fHistories;
}

// Gives each cell one importance, 1 for a reference with a usable measure. On the scores basis it
// is the cell's S/W over the reference's; otherwise it is the reference's W/N over the cell's, so
// that thinly populated cells rise. With W/N of 0.5 in the reference and 0.125 in a cell, the cell
// gets 4.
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
  // Not 0 here: the reference has sums, and these come from ended histories.
  const double n = static_cast<double>(fHistories);
  std::vector<double> measure(fCells.size(), 0.0);
  for (std::size_t c = 0; c < fCells.size(); ++c) {
    double w = 0;
    double s = 0;
    for (std::size_t b = 0; b < bands; ++b) {
      // Totals are added up before dividing, so each band counts by its weight; a mean of the
      // bands' ratios would differ.
      w += fRegions[c * bands + b].w;
      s += fRegions[c * bands + b].s;
    }
    measure[c] = InRange(basis == Basis::kScores ? s / w : w / n);
  }
  double norm = measure[static_cast<std::size_t>(ref)];
  // If even the largest measure is 0, the loop below skips each cell and never divides by norm;
  // all cells then get the fallback of 1.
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
  for (std::uint64_t key : Pairs()) {
    const auto regions = PairRegions(key);
    const auto from = static_cast<std::size_t>(regions.first) / bands;
    const auto to = static_cast<std::size_t>(regions.second) / bands;
    entered[to] = std::max(entered[to], importance[from]);
  }
  // Runs after `entered` is complete, so a substituted importance is not handed on to further
  // cells.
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

// Gives each region a lower weight scaled from the reference: times norm / measure on the scores
// basis, times measure / norm on the W/N basis. With a reference lower weight of 0.5 and S/W of 2
// there and 8 in another region, that region gets 0.125. Where the estimate is missing or its
// relative error exceeds maxRelativeError, the lower weight is 0.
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
    // Joins the outcome of CheckFill(), so that a bad weight and a bad store or reference are both
    // reported before the return.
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
  // On the scores basis all bands share one norm, the best measure of the reference cell, so lower
  // weights also compare across bands. On the W/N basis each band has its own.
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
      // Visits one band in each cell: with 3 bands and b = 1 these are regions 1, 4, 7 and so on.
      for (std::size_t r = b; r < measure.size(); r += bands) {
        norm[b] = std::max(norm[b], measure[r]);
      }
    }
  }

  // Without bounds the single band is given to the store as reaching up to infinity.
  std::set<double> bounds = fBounds;
  if (bounds.empty()) bounds.insert(kInf);
  store.SetGeneralUpperEnergyBounds(bounds);
  std::vector<double> lower(bands);
  for (std::size_t c = 0; c < fCells.size(); ++c) {
    for (std::size_t b = 0; b < bands; ++b) {
      const double m = measure[c * bands + b];
      // Testing m first also rules out a division by a zero norm: norm[b] is 0 only if all
      // measures of the band are 0.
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

// Returns the index of the reference cell, or -1 if nothing may be filled. A cell that so far
// appears only in an open history has no sums and does not qualify.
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
    // The set drops repeats in the caller's list, so a cell goes to the store once; the order of
    // the list is kept.
    if (FindCell(key) < 0 && listed.insert(key).second) rest.push_back(cell);
  }
  return rest;
}

void QnImportanceGenerator::SetMaxEntriesPerHistory(long bound) {
  // A negative bound becomes 0, with which a history stops at its first attempt to record; the
  // upper end keeps the index clear of the tag.
  fMaxEntries = std::clamp(bound, 0L, kMaxEntriesPerHistory);
}

// A bound belongs to the band above it. With bounds 1 and 10, energy 0.5 gives band 0, 1 gives
// band 1, and 10 gives 2, which equals fBands and means no band.
std::size_t QnImportanceGenerator::SearchBand(double energy) const {
  return static_cast<std::size_t>(
      std::upper_bound(fBandBounds.begin(), fBandBounds.end(), energy) -
      fBandBounds.begin());
}

// Finds the cell or registers it at the end. fCells, fRegions and fNext must grow together, one
// cell to fBands regions, or region numbers would no longer lead back to their cell.
std::int32_t QnImportanceGenerator::CellIndexOf(const CellKey& key) {
  const std::int32_t found = fIndex.Find(key);
  if (found >= 0) return found;
  const auto index = static_cast<std::int32_t>(fCells.size());
  // Grown by a sixteenth at a time, so that the slack stays small.
  if (fCells.size() == fCells.capacity()) {
    // At 1600 cells, room is made for 1600 + 100 + 8 = 1708.
    fCells.reserve(fCells.size() + fCells.size() / 16 + 8);
  }
  fCells.emplace_back(*key.volume, key.replica);
  fRegions.Grow(fBands);
  if (fNext.size() + fBands > fNext.capacity()) {
    fNext.reserve(fNext.size() + fNext.size() / 16 + fBands + 8);
  }
  fNext.resize(fNext.size() + fBands);
  fIndex.Add(key, index);
  return index;
}

std::int32_t QnImportanceGenerator::FindCell(const QnGeometryCell& cell) const {
  return FindCell(CellKey{&cell.GetPhysicalVolume(), cell.GetReplicaNumber()});
}

std::int32_t QnImportanceGenerator::EnteredCell(
    const QnGeometryCell& cell) const {
  const std::int32_t index = FindCell(cell);
  return index >= 0 && HasSums(static_cast<std::size_t>(index)) ? index : -1;
}

bool QnImportanceGenerator::HasSums(std::size_t cell) const {
  for (std::size_t b = 0; b < fBands; ++b) {
    if (Entries(cell * fBands + b) > 0) return true;
  }
  return false;
}

// The low 32 bits are in the sums, the overflows in fCarries: a low part of 4 with one carry is
// 4294967300.
long QnImportanceGenerator::Entries(std::size_t region) const {
  std::uint64_t count = fRegions[region].entries;
  if (!fCarries.empty()) {
    const auto carry = fCarries.find(region);
    if (carry != fCarries.end()) count += carry->second.entries << 32;
  }
  return static_cast<long>(count);
}

long QnImportanceGenerator::Histories(std::size_t region) const {
  std::uint64_t count = fRegions[region].histories;
  if (!fCarries.empty()) {
    const auto carry = fCarries.find(region);
    if (carry != fCarries.end()) count += carry->second.histories << 32;
  }
  return static_cast<long>(count);
}

void QnImportanceGenerator::AddCounts(std::size_t region, std::uint64_t entries,
                                      std::uint64_t histories) {
  RegionSums& sums = fRegions[region];
  // The masked operand has 64 bits, so the sum cannot wrap: 4294967290 + 10 stores 4 below and
  // leaves 1 in e >> 32 for the carry.
  const std::uint64_t e = sums.entries + (entries & 0xffffffffu);
  const std::uint64_t h = sums.histories + (histories & 0xffffffffu);
  sums.entries = static_cast<std::uint32_t>(e);
  sums.histories = static_cast<std::uint32_t>(h);
  const std::uint64_t highE = (entries >> 32) + (e >> 32);
  const std::uint64_t highH = (histories >> 32) + (h >> 32);
  if (highE == 0 && highH == 0) return;
  Carry& carry = fCarries[region];
  carry.entries += highE;
  carry.histories += highH;
}

[[gnu::cold, gnu::noinline]] void QnImportanceGenerator::CarryOver(
    std::size_t region, bool entries, bool histories) {
  Carry& carry = fCarries[region];
  carry.entries += entries ? 1 : 0;
  carry.histories += histories ? 1 : 0;
}

// Joins the pairs kept as distances in fNext with those in fMorePairs. A distance of -3 at region
// 10 stands for 10 to 7. Sorting makes the order independent of where a pair was kept.
std::vector<std::uint64_t> QnImportanceGenerator::Pairs() const {
  std::vector<std::uint64_t> pairs = fMorePairs.Keys();
  for (std::size_t r = 0; r < fRegions.size(); ++r) {
    const auto from = static_cast<std::int32_t>(r);
    for (std::int16_t distance : fNext[r].to) {
      if (distance != Next::kNoNext) {
        pairs.push_back(PairKey(from, from + distance));
      }
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::int32_t QnImportanceGenerator::EntryIndex(Entry entry) const {
  if (entry < 0) return -1;
  const auto bits = static_cast<std::uint32_t>(entry);
  const std::uint32_t index = bits & kIndexMask;
  // The second test refuses an index beyond the records made so far, and any index once
  // EndHistory() has set fCount to 0.
  if ((bits >> kIndexBits) != fTag || index >= fCount) return -1;
  return static_cast<std::int32_t>(index);
}

// The counts are passed in because the sums alone hold just their low 32 bits.
QnImportanceGenerator::Estimate QnImportanceGenerator::RegionEstimate(
    std::size_t region) const {
  return fRegions[region].Estimated(Entries(region), Histories(region),
                                    fHistories);
}

void QnImportanceGenerator::AddPair(std::int32_t from, std::int32_t to) {
  const Next& next = fNext[static_cast<std::size_t>(from)];
  const std::int32_t distance = to - from;
  if (distance == next.to[0] || distance == next.to[1]) return;
  NewPair(from, to);
}

// Expects that AddPair() or its like has compared the two slots already. A pair takes the first
// free slot if its distance fits 16 bits, as 3 does for 100 to 103; a distance of 40000, or a
// third neighbour, goes to fMorePairs.
void QnImportanceGenerator::NewPair(std::int32_t from, std::int32_t to) {
  Next& next = fNext[static_cast<std::size_t>(from)];
  const std::int32_t distance = to - from;
  const bool fits = distance >= INT16_MIN && distance <= INT16_MAX;
  if (fits && next.to[0] == Next::kNoNext) {
    next.to[0] = static_cast<std::int16_t>(distance);
  } else if (fits && next.to[1] == Next::kNoNext) {
    next.to[1] = static_cast<std::int16_t>(distance);
  } else {
    fMorePairs.Insert(PairKey(from, to));
  }
}

void QnImportanceGenerator::Error(const QnString& message) const {
  Error(message.c_str());
}

void QnImportanceGenerator::Error(const char* message) const {
  // Severity is fatal, yet the callers go on to a return or a substitute value, so their state
  // stays defined if this call comes back.
  QnException("QnImportanceGenerator::Error()", "GeomBias0002", QnFatalError,
              message);
}
