// Drives two QnImportanceGenerators with a decoded sequence of histories,
// entries, scores, estimates, bounds and merges over cells of the volume
// pool, with weights, scores and energies of any value, and checks every
// answer and every report against a plain model: each history's records,
// whose scores are credited by walking their lines one by one, and each
// region's sums over histories. In the throwing mode the reporter throws at
// a decoded report of an operation, which must then leave the generator as
// the model says. At the end every region is compared, both stores are
// filled and the table printed.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnIStore.hh"
#include "QnImportanceGenerator.hh"
#include "QnWeightWindowStore.hh"
#include "support/Check.hh"
#include "support/FuzzInput.hh"
#include "support/GuardedCall.hh"
#include "support/RecordingReporter.hh"
#include "support/VolumePool.hh"

using qnfuzz::Expect;
using qnfuzz::Fail;
using qnfuzz::FuzzInput;
using qnfuzz::Printed;
using qnfuzz::VolumePool;
using qntest::Report;
using Entry = QnImportanceGenerator::Entry;
using Estimate = QnImportanceGenerator::Estimate;
using Basis = QnImportanceGenerator::Basis;

namespace {

constexpr Entry kNoEntry = QnImportanceGenerator::kNoEntry;
constexpr double kInf = QnImportanceGenerator::kInf;
// Cells: the pool's volumes inside the world, replica numbers 0 to 2.
constexpr std::size_t kVolumes = 5;
// A cell is decoded from one byte, as volume byte % 5 and replica (byte / 5) % 3, so 15 cells can
// occur: byte 7 gives volume 2, replica 1.
constexpr int kReplicas = 3;
// Entries kept for later calls; only those of the last kKeptHistories
// histories, which a generator tells from its own.
constexpr std::size_t kKept = 32;
constexpr long kKeptHistories = 100;

Report Error(const std::string& description) {
  return {"QnImportanceGenerator::Error()", "GeomBias0002", QnFatalError,
          description};
}

using Cell = std::pair<std::size_t, int>;  // volume index, replica number
using Region = std::pair<Cell, std::size_t>;

std::string Name(const Region& r) {
  return "cell (" + std::to_string(r.first.first) + ", " +
         std::to_string(r.first.second) + ") band " + std::to_string(r.second);
}

// What one region has gathered over ended histories. The squares and the product are taken of a
// history's totals, not of its single entries: weights 1 and 2 in the same region and history add
// 3 to w and 9 to w2, not 5.
struct Sums {
  long entries = 0;
  long histories = 0;
  double w = 0, w2 = 0, s = 0, s2 = 0, sw = 0;
  // Some value so large or small that rounding apart from the generator's
  // order of sums can tell: the values are not compared.
  bool extreme = false;
};

// Zero is not extreme, as an unscored region has plain zeros. The negated range also catches NaN
// and infinity, which would fail any comparison written the other way round.
bool Extreme(double v) { return v != 0 && !(v > 1e-100 && v < 1e100); }

// What one generator must hold.
class Model {
 public:
  // With every bound left out or none given, fBounds stays empty, and the model then has a single
  // band for all energies.
  explicit Model(const std::set<double>& bounds) {
    for (double b : bounds) {
      if (!std::isnan(b)) fBounds.push_back(b);
    }
  }

  // The band of an energy; Bands() when it lies in none.
  std::size_t Band(double energy) const {
    if (fBounds.empty()) return 0;
    // A bound is the upper edge of its band and belongs to the next one. With bounds {1, 10}, 0.5
    // lies in band 0, 1 in band 1, and 10 passes both and gives 2, which is Bands(): no band. NaN
    // also passes every bound, so callers test for it first; without bounds it would get band 0.
    std::size_t b = 0;
    while (b < fBounds.size() && !(fBounds[b] > energy)) ++b;
    return b;
  }
  std::size_t Bands() const { return fBounds.empty() ? 1 : fBounds.size(); }
  const std::vector<double>& Bounds() const { return fBounds; }

  // One entry of the open history. The parent is an index into fRecords, or -1 at the head of a
  // line; it is looked up before the record is appended, so it is smaller than the record's own
  // index and a walk along parents ends.
  struct Record {
    Region region;
    int parent;
    double weight;
    double score;
  };

  // An entry handed out: its history and its record.
  struct Kept {
    Entry entry;
    long history;
    int record;
  };

  bool fInHistory = false;
  // Set once the open history has hit its entry bound; later entries then record nothing and
  // report no further overflow. Begin() of the driver clears it.
  bool fStopped = false;
  long fHistory = 0;  // histories begun
  // Histories ended, together with those merged in. This is the N of the estimates, unlike
  // fHistory, which numbers the histories begun and dates the kept entries.
  long fHistories = 0;
  long fMaxEntries = QnImportanceGenerator::kMaxEntriesPerHistory;
  // The bound last set. It is copied to fMaxEntries when a history begins, so a change made while
  // one is open does not touch that one.
  long fNextMaxEntries = QnImportanceGenerator::kMaxEntriesPerHistory;
  std::vector<Record> fRecords;
  std::map<Region, Sums> fSums;
  std::vector<Cell> fCells;  // in the order first entered
  std::vector<Kept> fKept;

  // The record of an entry of the current history, or -1.
  int RecordOf(Entry entry) const {
    // The history must match too, because fKept also holds entries of earlier histories, kept to
    // be offered as stale ones. After End() the indices point into cleared records while fHistory
    // is unchanged, so callers look at fInHistory before they ask.
    for (const Kept& k : fKept) {
      if (k.entry == entry && k.history == fHistory) return k.record;
    }
    return -1;
  }

  void Keep(Entry entry, int record) {
    fKept.push_back({entry, fHistory, record});
    // One entry is added at a time, so dropping the oldest once holds the list at kKept.
    if (fKept.size() > kKept) fKept.erase(fKept.begin());
  }

  void Forget() {
    // An entry of history 1 is still kept in history 101, since 1 + 100 < 101 is false, and goes
    // when history 102 begins.
    fKept.erase(std::remove_if(fKept.begin(), fKept.end(),
                               [&](const Kept& k) {
                                 return k.history + kKeptHistories < fHistory;
                               }),
                fKept.end());
  }

  void Register(const Cell& cell) {
    // A vector with a linear search keeps the order of first entry, which Sweep() compares with
    // GetCells() place by place. A cell entered again keeps its place.
    if (std::find(fCells.begin(), fCells.end(), cell) == fCells.end()) {
      fCells.push_back(cell);
    }
  }

  void End() {
    // Totals are first formed per region for this history alone, since the sums of squares need
    // each history's total as one sample.
    std::map<Region, std::pair<double, double>> history;
    for (const Record& r : fRecords) {
      auto& h = history[r.region];
      h.first += r.weight;
      h.second += r.score;
      // Counted per record, whereas the histories count below rises by one per region however
      // often the history entered it.
      ++fSums[r.region].entries;
    }
    for (const auto& [region, h] : history) {
      Sums& s = fSums[region];
      s.w += h.first;
      s.w2 += h.first * h.first;
      s.s += h.second;
      s.s2 += h.second * h.second;
      s.sw += h.first * h.second;
      ++s.histories;
      // The flag sticks: once a total or a running sum has left the range, later ordinary values
      // cannot make the region comparable again.
      s.extreme = s.extreme || Extreme(h.first) || Extreme(h.second) ||
                  Extreme(s.w) || Extreme(s.s);
    }
    fRecords.clear();
    // A history without any record counts as well; it is a sample of zero weight for every region.
    ++fHistories;
    fInHistory = false;
  }

  long Entries(const Cell& cell) const {
    // Sums over all bands of the cell, from ended or merged histories. Records of an open history
    // are not in fSums yet, so a cell can be in fCells and still give 0 here.
    long entries = 0;
    for (std::size_t b = 0; b < Bands(); ++b) {
      const auto it = fSums.find({cell, b});
      if (it != fSums.end()) entries += it->second.entries;
    }
    return entries;
  }

 private:
  std::vector<double> fBounds;
};

class GeneratorDriver {
 public:
  // Both generators and both models get the same bounds, so a band number means the same on either
  // side of a merge. The pool and the reporter are held by reference and must outlive the driver.
  GeneratorDriver(const VolumePool& pool, qntest::RecordingReporter& reporter,
                  const std::set<double>& bounds)
      : fPool(pool),
        fReporter(reporter),
        fGenerators{QnImportanceGenerator(pool.World(), bounds),
                    QnImportanceGenerator(pool.World(), bounds)},
        fModels{Model(bounds), Model(bounds)} {}

  void Run(FuzzInput& input, bool throwing) {
    while (!input.Empty()) {
      const std::uint8_t byte = input.Byte();
      // One byte holds the operation in bits 0 to 2, the generator in bit 3 and the report to
      // throw at in bits 4 and 5, where 0 means no throw. Byte 0x2a is thus an Enter on generator
      // 1 that throws at its second report, if the mode allows throws.
      const std::size_t throwAt = throwing ? (byte >> 4) & 3 : 0;
      const std::size_t which = (byte >> 3) & 1;
      switch (byte & 7) {
        case 0:
          Begin(which, throwAt);
          break;
        case 1:
        // Two codes lead here, so entries come up twice as often as another operation for evenly
        // spread bytes.
        case 2: {
          // Each value is read in a statement of its own, and the call below reads just one more.
          // Two reads among the arguments of one call would have no fixed order, and the same
          // input could decode differently.
          const Entry from = DecodeEntry(input, which);
          const Cell cell = DecodeCell(input);
          const double energy = input.Double();
          Enter(which, from, cell, energy, input.Double(), throwAt);
          break;
        }
        case 3: {
          const Entry entry = DecodeEntry(input, which);
          Score(which, entry, input.Double(), throwAt);
          break;
        }
        case 4:
          End(which, throwAt);
          break;
        case 5: {
          const Cell cell = DecodeCell(input);
          Look(which, cell, input.Double(), throwAt);
          break;
        }
        case 6:
          // The direction is fixed: generator 1 goes into generator 0, or generator 0 into itself.
          // The generator bit of the byte plays no part.
          Merge(input.Bool(), throwAt);
          break;
        default:
          SetMaxEntries(which, input);
          break;
      }
    }
    // A history still open is not ended here. Its records stay out of the model's sums, so the
    // estimates and the filled stores must not show them either.
    for (std::size_t which = 0; which < 2; ++which) {
      Sweep(which);
      Fill(which, input);
    }
  }

 private:
  QnGeometryCell Of(const Cell& cell) const {
    return QnGeometryCell(fPool.Volume(cell.first), cell.second);
  }

  Cell DecodeCell(FuzzInput& input) const {
    const std::uint8_t byte = input.Byte();
    return {byte % kVolumes, static_cast<int>((byte / kVolumes) % kReplicas)};
  }

  // No entry, a number no entry has, or one handed out before.
  Entry DecodeEntry(FuzzInput& input, std::size_t which) const {
    const std::uint8_t byte = input.Byte();
    const std::vector<Model::Kept>& kept = fModels[which].fKept;
    // Without kept entries every byte means no entry, so byte 1 gives an unknown number only once
    // something has been entered.
    if (byte == 0 || kept.empty()) return kNoEntry;
    if (byte == 1) {
      // The remainder is at most 0x7ffffffd, so the result runs from -2 down to -2147483647. The
      // subtraction is done in 64 signed bits, as in 32 unsigned ones it would wrap.
      return static_cast<Entry>(-2 -
                                std::int64_t{input.Uint32() % 0x7ffffffeu});
    }
    return kept[byte % kept.size()].entry;
  }

  template <typename Call, typename Describe>
  bool Guarded(const Call& call, const std::vector<Report>& expected,
               std::size_t throwAt, const Describe& what) {
    return qnfuzz::GuardedCall(fReporter, call, expected, throwAt, what);
  }

  void Begin(std::size_t which, std::size_t throwAt) {
    Model& m = fModels[which];
    std::vector<Report> expected;
    // Beginning inside an open history is reported but not refused: if the report returns, the
    // open history is ended and counted. If it throws, the early return below leaves that history
    // open with its records.
    if (m.fInHistory) {
      expected.push_back(
          Error("BeginHistory() - A history is open; it ends first."));
    }
    if (!Guarded([&] { fGenerators[which].BeginHistory(); }, expected, throwAt,
                 [] { return std::string("BeginHistory()"); })) {
      return;
    }
    if (m.fInHistory) m.End();
    m.fInHistory = true;
    m.fStopped = false;
    m.fMaxEntries = m.fNextMaxEntries;
    ++m.fHistory;
    // Runs after fHistory has moved on, as the age of a kept entry is measured against the new
    // number.
    m.Forget();
  }

  void Enter(std::size_t which, Entry from, const Cell& cell, double energy,
             double weight, std::size_t throwAt) {
    Model& m = fModels[which];
    std::vector<Report> expected;
    // What the generator must return: `from`, after the checks, or a new
    // entry.
    Entry returned = from;
    // Set when the call must append a record. If it stays false, the answer must equal `returned`
    // and the model keeps its records as they are.
    bool records = false;
    bool stops = false;
    int parent = -1;
    if (!m.fInHistory) {
      expected.push_back(Error("Enter() - No history is open."));
      returned = kNoEntry;
    } else {
      if (from != kNoEntry) {
        parent = m.RecordOf(from);
        if (parent < 0) {
          // An entry that is not of this history does not end the call: it goes on with no parent.
          // Hence a second report, on the energy, the weight or the bound, may follow this one,
          // and the order in `expected` matters.
          expected.push_back(Error("Enter() - Entry " + std::to_string(from) +
                                   " is not of the current history; taken as "
                                   "no entry."));
          returned = kNoEntry;
        }
      }
      const std::size_t band = m.Band(energy);
      const Region region{cell, band};
      // At most one branch applies, and the order decides which. NaN comes first because Band()
      // gives it band 0 when there are no bounds. An energy outside the bands, a stopped history
      // or the parent's own region is passed over in silence, even when the history is full,
      // because that branch stands before the bound.
      if (std::isnan(energy)) {
        expected.push_back(Error("Enter() - Energy is NaN."));
      } else if (!(weight > 0) || !std::isfinite(weight)) {
        expected.push_back(
            Error("Enter() - Weight must be a positive finite number: " +
                  Printed(weight) + "."));
      } else if (band == m.Bands() || m.fStopped ||
                 (parent >= 0 && m.fRecords[parent].region == region)) {
      } else if (static_cast<long>(m.fRecords.size()) >= m.fMaxEntries) {
        // The size is tested before the append: with a bound of 2 the third entry that would
        // record is reported, with a bound of 0 the first.
        expected.push_back(Error("Enter() - More than " +
                                 std::to_string(m.fMaxEntries) +
                                 " entries in this history; recording stops "
                                 "for it."));
        // If `from` was foreign too, this is the second report of two. A throw at the first leaves
        // recording on, a throw at the second finds it stopped.
        stops = true;
      } else {
        records = true;
      }
    }
    Entry found = 0;
    const auto what = [&] {
      return "Enter() from " + std::to_string(from) + " into cell (" +
             std::to_string(cell.first) + ", " + std::to_string(cell.second) +
             ") at " + Printed(energy) + " with " + Printed(weight);
    };
    const bool completed = Guarded(
        [&] {
          found = fGenerators[which].Enter(from, Of(cell), energy, weight);
        },
        expected, throwAt, what);
    // The generator stops before it reports, which is the last report.
    if (stops && (completed || throwAt == expected.size())) m.fStopped = true;
    if (!completed) return;
    if (!records) {
      qnfuzz::Expect(found == returned, what, "returned another entry");
      return;
    }
    qnfuzz::Expect(found != kNoEntry && found != from, what,
                   "returned no new entry");
    // Must come before Keep(), which would make the new entry itself be found in the current
    // history.
    qnfuzz::Expect(m.RecordOf(found) < 0, what, "returned an entry in use");
    // The record is appended before Keep() is called, which takes its index as size() - 1. The
    // score starts at 0 and grows as this entry or one below it is scored.
    m.fRecords.push_back({{cell, m.Band(energy)}, parent, weight, 0.0});
    // The cell is listed on entry, not when the history ends, so GetCells() must show it while its
    // sums are still empty.
    m.Register(cell);
    m.Keep(found, static_cast<int>(m.fRecords.size() - 1));
  }

  void Score(std::size_t which, Entry entry, double value,
             std::size_t throwAt) {
    Model& m = fModels[which];
    std::vector<Report> expected;
    int record = -1;
    bool credits = m.fInHistory;
    if (!m.fInHistory) {
      expected.push_back(Error("Score() - No history is open."));
    } else {
      // kNoEntry is a valid argument that credits nobody: record stays -1, no report is due and
      // the walk below does not start.
      if (entry != kNoEntry) {
        record = m.RecordOf(entry);
        if (record < 0) {
          expected.push_back(Error("Score() - Entry " + std::to_string(entry) +
                                   " is not of the current history; nothing "
                                   "credited."));
          credits = false;
        }
      }
      // Tested even after a foreign entry, so two reports can be due, the entry's first. The
      // negated comparison catches NaN; zero passes.
      if (!(value >= 0) || !std::isfinite(value)) {
        expected.push_back(
            Error("Score() - Value must be a finite number of 0 or more: " +
                  Printed(value) + "."));
        credits = false;
      }
    }
    if (!Guarded([&] { fGenerators[which].Score(entry, value); }, expected,
                 throwAt,
                 [&] {
                   return "Score() of " + std::to_string(entry) + " with " +
                          Printed(value);
                 })) {
      return;
    }
    if (!credits) return;
    // The plain way: every entry of the line, one by one.
    for (int r = record; r >= 0; r = m.fRecords[r].parent) {
      // With record 2 entered from record 0, a score of 5 on record 2 adds 5 to both and nothing
      // to record 1. A region that occurs twice in the line is credited once for each of its
      // records.
      m.fRecords[r].score += value;
    }
  }

  void End(std::size_t which, std::size_t throwAt) {
    Model& m = fModels[which];
    std::vector<Report> expected;
    if (!m.fInHistory) {
      // Ending with no history open is reported and changes nothing; in particular fHistories does
      // not rise.
      expected.push_back(Error("EndHistory() - No history is open."));
    }
    if (!Guarded([&] { fGenerators[which].EndHistory(); }, expected, throwAt,
                 [] { return std::string("EndHistory()"); })) {
      return;
    }
    if (m.fInHistory) m.End();
  }

  void Look(std::size_t which, const Cell& cell, double energy,
            std::size_t throwAt) {
    std::vector<Report> expected;
    if (std::isnan(energy)) {
      expected.push_back(Error("GetEstimate() - Energy is NaN."));
    }
    Estimate found;
    if (!Guarded(
            [&] { found = fGenerators[which].GetEstimate(Of(cell), energy); },
            expected, throwAt, [] { return std::string("GetEstimate()"); })) {
      return;
    }
    const Model& m = fModels[which];
    const std::size_t band = m.Band(energy);
    // NaN needs its own test, since without bounds it would fall in band 0. Passing no sums and n
    // = 0 asks for the empty estimate: zero values and infinite errors.
    if (std::isnan(energy) || band == m.Bands()) {
      CheckEstimate(found, nullptr, 0, "an estimate outside every band");
      return;
    }
    const Region region{cell, band};
    const auto it = m.fSums.find(region);
    // A region nobody entered has no sums, yet it still gets the full count of histories, so its
    // zero rests on them.
    CheckEstimate(found, it == m.fSums.end() ? nullptr : &it->second,
                  m.fHistories, "the estimate of " + Name(region));
  }

  void Merge(bool itself, std::size_t throwAt) {
    std::vector<Report> expected;
    if (itself) {
      expected.push_back(
          Error("Merge() - A generator cannot merge itself; nothing merged."));
    }
    const QnImportanceGenerator& other = fGenerators[itself ? 0 : 1];
    if (!Guarded([&] { fGenerators[0].Merge(other); }, expected, throwAt,
                 [] { return std::string("Merge()"); }) ||
        itself) {
      return;
    }
    Model& to = fModels[0];
    const Model& from = fModels[1];
    // New cells follow those generator 0 already has, in the order of generator 1: {A, B} with {C,
    // B} gives {A, B, C}. Cells entered just in generator 1's open history have no entries in the
    // sums and are left out.
    for (const Cell& cell : from.fCells) {
      if (from.Entries(cell) > 0) to.Register(cell);
    }
    for (const auto& [region, s] : from.fSums) {
      Sums& t = to.fSums[region];
      t.entries += s.entries;
      t.histories += s.histories;
      t.w += s.w;
      t.w2 += s.w2;
      t.s += s.s;
      t.s2 += s.s2;
      t.sw += s.sw;
      // Two ordinary sums can add up to an extreme one, so the merged sums are tested again
      // besides taking over the flag.
      t.extreme = t.extreme || s.extreme || Extreme(t.w) || Extreme(t.s);
    }
    // The source is left as it was, so merging it again adds its sums and its histories once more.
    to.fHistories += from.fHistories;
  }

  void SetMaxEntries(std::size_t which, FuzzInput& input) {
    const std::uint8_t byte = input.Byte();
    // Most bytes give a small bound from 0 to 8, which a short input can reach: byte 20 gives 2.
    // Bytes from 250 on take any int, negative ones included, to try the clamping.
    const long bound = byte < 250 ? byte % 9 : static_cast<long>(input.Int());
    fGenerators[which].SetMaxEntriesPerHistory(bound);
    fModels[which].fNextMaxEntries =
        std::clamp(bound, 0L, QnImportanceGenerator::kMaxEntriesPerHistory);
    // The getter must show the new bound at once, even while an open history still runs under the
    // old one.
    Expect(
        fGenerators[which].GetMaxEntriesPerHistory() ==
            fModels[which].fNextMaxEntries,
        [] { return std::string("SetMaxEntriesPerHistory()"); },
        "another bound");
  }

  // The estimate the sums give, by the rules the header states.
  static void CheckEstimate(const Estimate& e, const Sums* sums, long n,
                            const std::string& what) {
    const Sums none;
    const Sums& s = sums ? *sums : none;
    const auto describe = [&] { return what; };
    Expect(e.entries == s.entries, describe, "other entries");
    Expect(e.histories == s.histories, describe, "other histories");
    // Recorded weights are positive, so a zero sum means the region was not entered. Leaving here
    // also keeps the divisions below from dividing by zero.
    if (n == 0 || !(s.w > 0)) {
      Expect(e.weightPerHistory == 0 && e.weightRelativeError == kInf &&
                 e.importance == 0 && e.importanceRelativeError == kInf,
             describe, "an estimate where nothing entered");
      return;
    }
    Expect(!std::isnan(e.weightPerHistory) && !std::isnan(e.importance) &&
               !std::isnan(e.weightRelativeError) &&
               !std::isnan(e.importanceRelativeError),
           describe, "NaN in the estimate");
    Expect(e.weightRelativeError >= 0 && e.importanceRelativeError >= 0 &&
               e.importance >= 0,
           describe, "a negative estimate");
    Expect(n >= 2 || e.weightRelativeError == kInf, describe,
           "a W/N error from one history");
    Expect(s.s > 0 || (e.importance == 0 && e.importanceRelativeError == kInf),
           describe, "an importance without a score");
    Expect(s.histories >= 2 || e.importanceRelativeError == kInf, describe,
           "an S/W error from one history");
    // The counts, signs, NaN and infinity rules above hold for extreme sums too; just the
    // comparison of values is given up for them.
    if (s.extreme) return;
    const auto near = [](double a, double b, double scale) {
      // The caller supplies the scale because some values compared are differences that nearly
      // cancel. Their rounding error goes with the size of the terms, not with the small result.
      return std::fabs(a - b) <= 1e-9 * scale;
    };
    const double nd = static_cast<double>(n);
    Expect(near(e.weightPerHistory, s.w / nd, s.w / nd), describe,
           "another W/N");
    const double w2 = s.w2 / (s.w * s.w);
    if (n >= 2) {
      // Relative variance of the mean over n histories, those that missed the region counting as
      // zeros. Weights 1 and 3 in two histories give w2 = 10 / 16 = 0.625 and (2 * 0.625 - 1) / 1
      // = 0.25, an error of 0.5.
      const double rel2 = (nd * w2 - 1) / (nd - 1);
      const double found = e.weightRelativeError;
      // Squares are compared, not roots: near zero a rounding error of 1e-16 in the square becomes
      // 1e-8 in the root, beyond the tolerance. Equal weights may also round to just below 0,
      // hence the max.
      Expect(near(found * found, std::max(rel2, 0.0), (nd * w2 + 1)), describe,
             "another W/N error");
    }
    if (s.s > 0) {
      Expect(near(e.importance, s.s / s.w, s.s / s.w), describe, "another S/W");
      if (s.histories >= 2) {
        const double s2 = s.s2 / (s.s * s.s);
        const double sw = s.sw / (s.s * s.w);
        const double found = e.importanceRelativeError;
        // This is the sum over histories of (s_i / S - w_i / W) squared, so scores proportional to
        // the weights give 0. Weights 1, 1 with scores 1, 3 give 0.625 + 0.5 - 2 * 0.5 = 0.125.
        Expect(near(found * found, std::max(s2 + w2 - 2 * sw, 0.0),
                    s2 + w2 + 2 * sw),
               describe, "another S/W error");
      }
    }
  }

  // Every region of every cell, at the lowest energy of each band.
  void Sweep(std::size_t which) {
    const Model& m = fModels[which];
    const QnImportanceGenerator& g = fGenerators[which];
    // Minus infinity reaches band 0, unless it is itself a bound. Each bound is the lowest energy
    // of the band above it, and the last one lies outside every band, which tests the empty
    // estimate as well.
    std::vector<double> energies{-kInf};
    energies.insert(energies.end(), m.Bounds().begin(), m.Bounds().end());
    for (std::size_t v = 0; v < kVolumes; ++v) {
      for (int r = 0; r < kReplicas; ++r) {
        for (double energy : energies) {
          const std::size_t band = m.Band(energy);
          const Region region{{v, r}, band};
          const auto it = m.fSums.find(region);
          const Estimate e = g.GetEstimate(Of({v, r}), energy);
          if (band == m.Bands()) {
            CheckEstimate(e, nullptr, 0, "sweep outside every band");
          } else {
            CheckEstimate(e, it == m.fSums.end() ? nullptr : &it->second,
                          m.fHistories, "sweep of " + Name(region));
          }
        }
      }
    }
    const std::vector<QnGeometryCell>& cells = g.GetCells();
    Expect(
        cells.size() == m.fCells.size(),
        [] { return std::string("GetCells()"); }, "other cells");
    // Compared by position, so the order of first entry is checked and not just the set of cells.
    for (std::size_t i = 0; i < cells.size(); ++i) {
      Expect(
          cells[i] == Of(m.fCells[i]), [] { return std::string("GetCells()"); },
          "another order");
    }
    std::ostringstream printed;
    printed << g;
    Expect(
        !printed.str().empty(), [] { return std::string("printer"); },
        "printed nothing");
  }

  void Fill(std::size_t which, FuzzInput& input) {
    const Model& m = fModels[which];
    const QnImportanceGenerator& g = fGenerators[which];
    const Cell reference = DecodeCell(input);
    const Cell listed = DecodeCell(input);
    const double lower = input.Double();
    const double maxRelativeError = input.Double();
    const Basis basis = input.Bool() ? Basis::kScores : Basis::kPopulation;
    // Entries of an open history do not count: a reference cell entered just there must be refused
    // as never entered.
    const bool entered = m.Entries(reference) > 0;
    const auto referenceText = [&] {
      std::ostringstream text;
      // The expected message contains the cell as its own output operator prints it, so a change
      // of that format does not break the comparison.
      text << Of(reference);
      return text.str();
    };

    std::vector<Report> expected;
    if (!entered) {
      expected.push_back(
          Error("FillWeightWindows() - Reference cell never entered: " +
                referenceText() + "; nothing filled."));
    }
    // Not an else: with a cell never entered and a bad lower weight, both reports are due, in this
    // order.
    if (!(lower > 0) || !std::isfinite(lower)) {
      expected.push_back(
          Error("FillWeightWindows() - Reference lower weight must be a "
                "positive finite number: " +
                Printed(lower) + "; nothing filled."));
    }
    // The store starts empty, so the size of its map afterwards tells exactly what this call
    // filled.
    QnWeightWindowStore windows(fPool.World());
    const auto what = [] { return std::string("FillWeightWindows()"); };
    Guarded(
        [&] {
          g.FillWeightWindows(windows, {Of(listed)}, Of(reference), lower,
                              basis, maxRelativeError);
        },
        expected, 0, what);
    std::set<Cell> cells(m.fCells.begin(), m.fCells.end());
    // A set, so a listed cell that was also entered counts once. The listed cell must be filled
    // even if nothing entered it.
    cells.insert(listed);
    const QnCellLowerWeightMap& map = windows.GetCellLowerWeightMap();
    Expect(map.size() == (expected.empty() ? cells.size() : 0), what,
           "other cells filled");
    // After a refusal the map is empty and there is nothing to look up, so the loop runs over an
    // empty set.
    for (const Cell& cell : expected.empty() ? cells : std::set<Cell>{}) {
      const auto it = map.find(Of(cell));
      Expect(it != map.end(), what, "a cell left out");
      Expect(it->second.size() == m.Bands(), what, "other bands");
      for (const auto& band : it->second) {
        Expect(std::isfinite(band.second) && band.second >= 0, what,
               "a lower weight out of range");
        // Zero is required for a cell without entries, but allowed for any band, so a band of an
        // entered cell may lack a window too.
        Expect(m.Entries(cell) > 0 || band.second == 0, what,
               "a window where nothing entered");
      }
    }

    // FillImportances() takes no lower weight, so a refusal by the windows on that ground must not
    // be expected again; just the reference cell can be refused.
    expected.clear();
    if (!entered) {
      expected.push_back(
          Error("FillImportances() - Reference cell never entered: " +
                referenceText() + "; nothing filled."));
    }
    QnIStore importances(fPool.World());
    const auto filling = [] { return std::string("FillImportances()"); };
    Guarded(
        [&] {
          g.FillImportances(importances, {Of(listed)}, Of(reference), basis);
        },
        expected, 0, filling);
    const QnCellImportanceMap& imap = importances.GetCellImportanceMap();
    Expect(imap.size() == (expected.empty() ? cells.size() : 0), filling,
           "other cells filled");
    for (const auto& [cell, importance] : imap) {
      // Unlike a lower weight, an importance may not be 0, not even for a listed cell that nothing
      // entered.
      Expect(std::isfinite(importance) && importance > 0, filling,
             "an importance out of range");
    }
  }

  const VolumePool& fPool;
  qntest::RecordingReporter& fReporter;
  QnImportanceGenerator fGenerators[2];
  // fModels[i] mirrors fGenerators[i], so each operation must update both under the same index.
  Model fModels[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  qntest::RecordingReporter reporter;
  const std::uint8_t mode = input.Byte();
  // Up to three bounds of any value; a NaN is reported and left out.
  std::set<double> bounds;
  // At most three values are read; equal ones collapse in the set, so fewer bounds may result.
  for (std::size_t n = input.Below(4); n > 0; --n)
    bounds.insert(input.Double());
  std::vector<Report> expected;
  if (std::any_of(bounds.begin(), bounds.end(),
                  [](double b) { return std::isnan(b); })) {
    // Two reports, as each of the driver's two generators is built from the same set.
    expected.assign(2, Error("QnImportanceGenerator() - Energy bound is NaN; "
                             "left out."));
  }
  GeneratorDriver driver(qnfuzz::Pool(), reporter, bounds);
  // The constructors' reports are checked before Run(), so that they are not mixed with those of
  // the first operation.
  qnfuzz::ExpectReports(reporter, expected,
                        [] { return std::string("the constructors"); });
  driver.Run(input, (mode & 1) != 0);
  return 0;
}
