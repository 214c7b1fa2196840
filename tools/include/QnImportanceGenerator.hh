#ifndef QNIMPORTANCEGENERATOR_HH
#define QNIMPORTANCEGENERATOR_HH

/// \file
/// Importances and weight windows learnt from a run.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnString.hh"

class QnIStore;
class QnVPhysicalVolume;
class QnWeightWindowStore;

/// Learns importances and weight windows from a run. A region is a cell and
/// an energy band. W sums the weight with which particles enter a region, S
/// the scores made after each entry by the entering particle and by every
/// copy made of it later in the same history; S/W estimates the region's
/// importance, W/N (over N histories) the weight entering it per history.
///
/// The caller calls Enter at every boundary crossing, with the weight that
/// arrives and before the biasing decision there, and at a collision only
/// when the energy may have changed band; each particle carries the entry
/// returned, and copies carry the entry of the particle they came from.
/// Score credits the entry the scoring particle carries and every earlier
/// entry of its line. Bad input is reported through QnException (origin
/// "QnImportanceGenerator::Error()", code "GeomBias0002", QnFatalError) and
/// the call goes on as its comment says. One object serves one thread at a
/// time; Merge joins the generators of several threads.
class QnImportanceGenerator {
 public:
  /// An entry of the current history.
  using Entry = std::int32_t;
  /// The entry a source particle carries: none yet.
  static constexpr Entry kNoEntry = -1;
  /// S/W, or W/N.
  enum class Basis { kScores, kPopulation };
  /// Positive infinity: a relative error that cannot be estimated.
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  /// The default bound on the entries recorded in one history, and the
  /// largest one SetMaxEntriesPerHistory accepts.
  static constexpr long kMaxEntriesPerHistory = 10000000;
  /// The relative error above which the printer calls an estimate noisy:
  /// the default maxRelativeError of FillWeightWindows.
  static constexpr double kNoisyRelativeError = 0.5;

  /// What the histories so far say about one region.
  struct Estimate {
    long entries = 0;             ///< entries recorded in the region
    long histories = 0;           ///< histories that entered it
    double weightPerHistory = 0;  ///< W / N
    /// Of W / N; +inf when not estimable (nothing entered, fewer than two
    /// histories, or sums out of range).
    double weightRelativeError = kInf;
    double importance = 0;  ///< S / W; 0 when nothing scored
    /// Of S / W, from the sums over histories; +inf when not estimable
    /// (nothing scored, fewer than two histories entered, or sums out of
    /// range).
    double importanceRelativeError = kInf;
  };

  /// Bands as QnWeightWindowStore's general bounds: a band covers energies
  /// below its upper bound and at or above the next lower one; energies at
  /// or above the highest lie in no band. Empty: one band for every energy.
  /// A NaN bound is reported and left out. The world volume is not owned
  /// and must outlive the generator.
  explicit QnImportanceGenerator(
      const QnVPhysicalVolume& worldvolume,
      const std::set<double>& upperEnergyBounds = {});

  /// Starts a history. Inside one, reports, ends the open one first, then
  /// starts the next.
  void BeginHistory();
  /// A particle carrying `from` arrives in `cell` with `energy` and `weight`,
  /// before any biasing decision there. Returns the entry that it, and every
  /// copy made of it from now on, carries; returns `from` when the region is
  /// that of `from`, or the energy lies in no band. Source particles enter
  /// their source cell with kNoEntry as `from`. Reports, records nothing and
  /// returns `from`: outside a history (then kNoEntry), a NaN energy, a
  /// weight that is not a positive finite number, and, once per history,
  /// an entry past the bound (later ones are dropped silently). A `from`
  /// that is not of the current history (negative but kNoEntry, past its
  /// entries, or of one of the 127 histories before) is reported and taken
  /// as kNoEntry. A cell whose volume is not in the world (placed without
  /// a mother, or in another world) is reported at its first entry and
  /// recorded. Allocates only for a cell never entered before, two
  /// regions entered one from the other for the first time, or a history
  /// longer than any before.
  Entry Enter(Entry from, const QnGeometryCell& cell, double energy,
              double weight);
  /// The particle carrying `entry` scores `value` (its weight times the
  /// response). kNoEntry credits nothing. Reports and credits nothing:
  /// outside a history, an entry that is not of the current history, a
  /// value that is negative or not finite. Allocates nothing.
  void Score(Entry entry, double value);
  /// Adds the history's entries and scores to the sums; its cost is
  /// proportional to them. Allocates only for more regions than any history
  /// entered before. Outside a history, reports and does nothing.
  void EndHistory();

  /// Histories ended, also those that entered nothing: N.
  long GetHistories() const { return fHistories; }
  /// The estimate of the cell's band at `energy`; an empty Estimate for a
  /// cell never entered or an energy in no band. A NaN energy is reported.
  Estimate GetEstimate(const QnGeometryCell& cell, double energy) const;
  /// Adds another generator's ended histories (same world and bands), e.g.
  /// one per thread. Another world, other bands or the generator itself are
  /// reported and nothing is merged.
  void Merge(const QnImportanceGenerator& other);

  /// Fills an empty store with one importance per cell of `cells` and per
  /// cell entered, over all of the cell's bands: kScores gives
  /// I(cell) / I(reference), I = S / W of the sums over the bands;
  /// kPopulation gives (W/N)(reference) / (W/N)(cell). Where the reference
  /// never scored (kScores), the largest I of any cell stands in for it. A
  /// cell without an estimate (kScores: nothing scored; kPopulation: never
  /// entered) gets the largest importance among the cells with one that it
  /// was entered from, else the largest of any cell, else 1. Never 0, which
  /// would kill a particle entering it without a game: any positive
  /// importance is unbiased, and these spare a particle that reaches such
  /// a cell the roulette (at worst it is split). Reports and fills nothing:
  /// a store that is not empty, a reference never entered, and, before
  /// the first cell is registered, a store of another world or a cell
  /// entered or listed that is not in it (one report, the first).
  void FillImportances(QnIStore& store,
                       const std::vector<QnGeometryCell>& cells,
                       const QnGeometryCell& reference, Basis basis) const;
  /// Fills an empty store: its general bounds become the generator's bands
  /// (one band, upper bound +inf, without bands; the store reports bounds it
  /// had already), and every cell of `cells` and every cell entered gets one
  /// lower weight per band. kScores: referenceLowerWeight * Imax / I(region),
  /// Imax the largest S/W over the reference cell's bands, else the largest
  /// of any region. kPopulation, per band: referenceLowerWeight *
  /// (W/N)(region) / (W/N)(reference, same band), else the band's largest
  /// W/N. Only estimates whose relative error is at most maxRelativeError
  /// count; any other region gets lower weight 0, no window, as does a
  /// bound out of range. Reports and fills nothing: a store that is not
  /// empty, a reference never entered, a referenceLowerWeight that is not a
  /// positive finite number; then, as FillImportances, a store of another
  /// world or a cell not in it.
  void FillWeightWindows(QnWeightWindowStore& store,
                         const std::vector<QnGeometryCell>& cells,
                         const QnGeometryCell& reference,
                         double referenceLowerWeight, Basis basis,
                         double maxRelativeError = kNoisyRelativeError) const;

  /// The world given at construction.
  const QnVPhysicalVolume& GetWorldVolume() const { return *fWorld; }
  /// The band bounds given at construction.
  const std::set<double>& GetUpperEnergyBounds() const { return fBounds; }
  /// The cells entered, in the order of their first entry (merged ones
  /// after the generator's own).
  const std::vector<QnGeometryCell>& GetCells() const { return fCells; }
  /// True between BeginHistory and EndHistory.
  bool IsInHistory() const { return fInHistory; }
  /// The bound on entries per history, for histories begun from now on;
  /// clamped into [0, kMaxEntriesPerHistory].
  void SetMaxEntriesPerHistory(long bound);
  /// The bound on entries per history in use.
  long GetMaxEntriesPerHistory() const { return fMaxEntries; }

 private:
  struct CellKey {
    const QnVPhysicalVolume* volume;
    int replica;
    bool operator==(const CellKey& other) const {
      return volume == other.volume && replica == other.replica;
    }
  };
  struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const;
  };
  struct Record {  // one entry of the current history
    std::int32_t region;
    Entry parent;  // the index of the entry before on the line, or -1
    double weight;
  };
  /// A region's sums over histories and the estimates they give. The
  /// counts hold their low 32 bits; the generator keeps the rest of a count
  /// that passed them apart (fCarries), so that a region takes 48 bytes.
  struct RegionSums {
    double w = 0, w2 = 0;  // of the weight entering per history
    double s = 0, s2 = 0;  // of the score per history
    double sw = 0;
    std::uint32_t entries = 0;
    std::uint32_t histories = 0;
    /// Adds a history's weight entering and score to the five sums.
    void AddHistory(double historyW, double historyS) {
      w += historyW;
      w2 += historyW * historyW;
      s += historyS;
      s2 += historyS * historyS;
      sw += historyS * historyW;
    }
    /// Adds another region's five sums.
    void AddSums(const RegionSums& other);
    /// The estimate over `n` histories, given the region's whole counts.
    Estimate Estimated(long entries, long histories, long n) const;
  };
  /// The parts of the counts above their low 32 bits.
  struct Carry {
    std::uint64_t entries = 0;
    std::uint64_t histories = 0;
  };
  /// What Enter and EndHistory keep of a region apart from its sums: the
  /// first two regions entered from it, as their distance from it (kNoNext,
  /// 0, for none: a region is never entered from itself; pairs that do not
  /// fit go to fMorePairs), and its place among the regions of the history
  /// being ended, valid when fTouched there holds it.
  struct Next {
    static constexpr std::int16_t kNoNext = 0;
    std::int16_t to[2] = {kNoNext, kNoNext};
    std::uint32_t touched = 0;
  };
  /// The regions' sums in chunks of a fixed size, so that growing copies
  /// none and leaves at most one chunk partly used.
  class Regions {
   public:
    static constexpr std::size_t kChunkBits = 10;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
    RegionSums& operator[](std::size_t i) {
      return fChunks[i >> kChunkBits][i & (kChunk - 1)];
    }
    const RegionSums& operator[](std::size_t i) const {
      return fChunks[i >> kChunkBits][i & (kChunk - 1)];
    }
    std::size_t size() const { return fSize; }
    /// Adds `n` empty regions.
    void Grow(std::size_t n);

   private:
    std::vector<std::vector<RegionSums>> fChunks;
    std::size_t fSize = 0;
  };
  /// Pairs of regions, (from << 32) | to, in open addressing.
  class PairSet {
   public:
    /// True when the key was new.
    bool Insert(std::uint64_t key);
    bool Contains(std::uint64_t key) const;
    /// The keys, in no order.
    std::vector<std::uint64_t> Keys() const;

   private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    std::size_t Slot(std::uint64_t key) const;
    std::vector<std::uint64_t> fSlots;
    std::size_t fSize = 0;
  };
  /// The index of each cell: cells of one volume whose replica numbers
  /// fill a range densely in an array indexed by replica number, the rest
  /// in a hash map.
  class CellIndex {
   public:
    CellIndex() = default;
    /// A copy's hot range is its own.
    CellIndex(const CellIndex& other);
    CellIndex& operator=(const CellIndex& other);
    /// The source is left without a hot range.
    CellIndex(CellIndex&& other);
    CellIndex& operator=(CellIndex&& other);
    ~CellIndex() = default;

    /// The cell's index, or -1. The hot range, of the volume asked for
    /// last by Heat, is tried first.
    std::int32_t Find(const CellKey& key) const {
      if (key.volume == fHot.volume) {
        const auto offset = static_cast<std::size_t>(
            static_cast<long>(key.replica) - fHot.first);
        if (offset < fHot.size) {
          const std::int32_t index = fHot.cells[offset];
          if (index >= 0) return index;
        }
      }
      return FindElsewhere(key);
    }
    /// The volume whose range Find tries first.
    const QnVPhysicalVolume* HotVolume() const { return fHot.volume; }
    /// Makes the volume's range, or none when it has none, the one Find
    /// tries first.
    void Heat(const QnVPhysicalVolume* volume);
    /// Adds a cell not yet indexed.
    void Add(const CellKey& key, std::int32_t index);

   private:
    /// Ranges are searched one by one up to this many volumes.
    static constexpr std::size_t kScannedRanges = 8;
    std::int32_t FindElsewhere(const CellKey& key) const;
    void AddToRange(const CellKey& key, std::int32_t index);
    struct Range {
      const QnVPhysicalVolume* volume;
      long first;                       // the replica number of cells[0]
      std::vector<std::int32_t> cells;  // -1 where none
      std::size_t count = 0;            // cells indexed in the range
    };
    /// The hot range's volume and a view of its cells.
    struct Hot {
      const QnVPhysicalVolume* volume = nullptr;
      long first = 0;
      std::size_t size = 0;
      const std::int32_t* cells = nullptr;
    };
    const Range* FindRange(const QnVPhysicalVolume* volume) const;
    std::vector<Range> fRanges;  // one per volume
    std::unordered_map<const QnVPhysicalVolume*, std::size_t> fRangeOf;
    std::unordered_map<CellKey, std::int32_t, CellKeyHash> fSparse;
    Hot fHot;
  };
  /// A region of the history being ended: its entries, the weight
  /// entering and the score of its lines.
  struct Touched {
    std::int32_t region;
    std::uint32_t entries;
    double w;
    double s;
  };

  /// The region of a cell's index and a band.
  std::int32_t RegionOf(std::int32_t cell, std::size_t band) const {
    return static_cast<std::int32_t>(static_cast<std::size_t>(cell) * fBands +
                                     band);
  }
  /// The band of an energy, or fBands when it lies in none.
  std::size_t Band(double energy) const {
    if (fBandBounds.empty()) return 0;
    if (fBands == 1) return energy < fBandBounds[0] ? 0 : 1;
    return SearchBand(energy);
  }
  std::size_t SearchBand(double energy) const;
  /// Enter for a cell never entered: the bound checked, the cell
  /// registered.
  Entry EnterNew(Entry from, std::int32_t parent, const CellKey& key,
                 std::size_t band, double weight);
  /// Records an entry of the current history and returns it.
  Entry AddRecord(std::int32_t region, std::int32_t parent, double weight);
  /// The cell's index, registering it when new.
  std::int32_t CellIndexOf(const CellKey& key);
  /// The cell's index, or -1.
  std::int32_t FindCell(const QnGeometryCell& cell) const;
  std::int32_t FindCell(const CellKey& key) const { return fIndex.Find(key); }
  /// The cell's index when the sums hold an entry of it, or -1.
  std::int32_t EnteredCell(const QnGeometryCell& cell) const;
  /// True when the sums hold an entry of the cell of this index.
  bool HasSums(std::size_t cell) const;
  /// The index of an entry of the current history, or -1.
  std::int32_t EntryIndex(Entry entry) const;
  /// A region's whole counts: entries and histories.
  long Entries(std::size_t region) const;
  long Histories(std::size_t region) const;
  /// Adds to a region's counts.
  void AddCounts(std::size_t region, std::uint64_t entries,
                 std::uint64_t histories);
  void CarryOver(std::size_t region, bool entries, bool histories);
  Estimate RegionEstimate(std::size_t region) const;
  /// Every pair of regions one entered from the other, ascending.
  std::vector<std::uint64_t> Pairs() const;
  /// Reports a store that is not empty and a reference never entered;
  /// returns the reference's index when the fill may go on, else -1.
  std::int32_t CheckFill(const char* call, bool empty,
                         const QnGeometryCell& reference) const;
  /// The cells of `cells` never entered, each once.
  std::vector<QnGeometryCell> NotEntered(
      const std::vector<QnGeometryCell>& cells) const;
  /// Remembers that region `to` was entered from `from`.
  void NotePair(std::int32_t from, std::int32_t to) {
    const Next& next = fNext[static_cast<std::size_t>(from)];
    const std::int32_t distance = to - from;
    if (distance != next.to[0] && distance != next.to[1]) NewPair(from, to);
  }
  /// The same where neither of the first two regions entered from `from`
  /// was `to`.
  void NewPair(std::int32_t from, std::int32_t to);
  void Error(const QnString& message) const;
  void Error(const char* message) const;
  void ReportStranger(const char* call, Entry entry, const char* then) const;
  void ReportValue(const char* text, double value, const char* end) const;
  void ReportBound() const;
  void ReportOutside(const CellKey& key) const;
  /// True when `volume` is `world` or placed in it at any depth.
  static bool InWorld(const QnVPhysicalVolume& world,
                      const QnVPhysicalVolume& volume);
  /// Reports a store of another world, or the first cell entered or listed
  /// that is not in it; true when there is none.
  bool CheckWorld(const char* call, const QnVPhysicalVolume& world,
                  const std::vector<QnGeometryCell>& cells) const;

  /// Adds the pair of regions `to` entered from `from`, once.
  void AddPair(std::int32_t from, std::int32_t to);

  friend std::ostream& operator<<(std::ostream& out,
                                  const QnImportanceGenerator& g);
  friend void QnWriteGeneratorSums(std::ostream& out,
                                   const QnImportanceGenerator& g);
  friend bool QnReadGeneratorSums(std::istream& in, QnImportanceGenerator& g);

  const QnVPhysicalVolume* fWorld;
  std::set<double> fBounds;
  std::vector<double> fBandBounds;  // the bounds, ascending
  std::size_t fBands = 1;
  std::vector<QnGeometryCell> fCells;
  CellIndex fIndex;
  Regions fRegions;         // cell index * fBands + band
  std::vector<Next> fNext;  // the same
  PairSet fMorePairs;
  std::unordered_map<std::size_t, Carry> fCarries;
  long fHistories = 0;
  bool fInHistory = false;
  long fMaxEntries = kMaxEntriesPerHistory;
  long fHistoryMaxEntries = kMaxEntriesPerHistory;
  bool fStopped = false;   // the history passed its bound
  std::uint32_t fTag = 0;  // the current history's tag in its entries
  /// The current history's records, the first fCount of buffers that only
  /// grow. Per record, fScores holds the scores credited to it, at the end
  /// its line's too: apart from the records, so that reading one never waits
  /// for a score written just before.
  std::vector<Record> fRecords;
  std::vector<double> fScores;
  std::size_t fCount = 0;
  /// The regions of the history EndHistory ends, the first of a buffer
  /// that only grows.
  std::vector<Touched> fTouched;
};

/// One line per region (cell, band, entries, histories, W/N and S/W with
/// their relative errors, flags "none" for no estimate and "noisy" above
/// kNoisyRelativeError), then a summary: regions, regions without an
/// estimate, the worst relative errors, and the largest ratio of lower
/// weights between two regions one entered from the other. Leaves the
/// stream's formatting as it was; does not flush.
std::ostream& operator<<(std::ostream& out, const QnImportanceGenerator& g);

#endif
