#ifndef QNLEARNINGSCHEDULE_HH
#define QNLEARNINGSCHEDULE_HH

/// \file
/// Learning runs that go on until the weight windows cover the problem.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <set>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnGeometryCellComp.hh"
#include "QnImportanceGenerator.hh"

class QnVPhysicalVolume;
class QnWeightWindowStore;

/// Drives the learning iterations of weight windows from an analog start.
/// The host runs each iteration's histories with a fresh
/// QnImportanceGenerator of its own, playing the windows the schedule gives
/// (none in the first: it is analog), and hands the generator back:
///
///     while (schedule.GetNextHistories() > 0) {
///       QnImportanceGenerator generator(world, bounds);
///       // windows: schedule.HasWindows() ? schedule.FillWindows(store) : none
///       RunHistories(schedule.GetNextHistories(), generator, windows);
///       schedule.AddIteration(generator);
///     }
///     schedule.FillWindows(learnt);  // the windows to play from now on
///
/// Every estimate so far counts: per region, the iterations' estimates are
/// pooled with weights inverse to their variances (GetEstimate), and the
/// iterations' generators are merged into one (GetGenerator), whose
/// printer shows the sums. After each iteration the windows are filled from
/// the pooled estimates by W/N (Basis::kPopulation), which needs no score;
/// after the final iteration by S/W (Basis::kScores) when every cell usable
/// by W/N is also usable by S/W, else by W/N again.
///
/// The rule per region (cell and band), with I the estimate of the basis:
/// - usable (relative error at most Settings::maxRelativeError): lower
///   weight referenceLowerWeight * (W/N)(region) / (W/N)(reference, same
///   band), or referenceLowerWeight * Imax / (S/W)(region) with Imax the
///   largest S/W over the reference's bands; where the reference has no
///   usable estimate, the band's largest W/N or the largest S/W of any
///   region stands in for it (the generator's fills do the same);
/// - noisy (entered, some estimate, but not usable): the same formula, the
///   result kept within [smallest usable lower weight / noisyFactor, largest
///   usable lower weight * noisyFactor] of its band, so that a noisy
///   estimate moves a window at most the factor noisyFactor beyond the range
///   the usable ones span; the fallback when its band has no usable region;
/// - without an estimate (a listed cell never entered, a band never
///   entered, a cell that never scored under S/W): Settings::
///   fallbackLowerWeight, by default 0, no window.
///
/// The schedule stops when the windows cover the problem: every cell entered
/// so far has a usable W/N (the cells particles can reach; a listed cell
/// that is never entered gets the fallback), and the last iteration moved
/// no window by a factor of Settings::tolerance or more, nor gave or took
/// any cell's window. It then runs one final iteration of
/// Settings::finalHistories histories for the S/W estimates. It also stops,
/// and runs its final iteration with what the budget leaves, when the next
/// iteration would pass Settings::maxIterations or Settings::maxHistories.
/// It knows nothing of the geometry beyond the cells and what the
/// generators recorded.
///
/// Bad input is reported through QnException (origin
/// "QnLearningSchedule::Error()", code "GeomBias0002", QnFatalError) and the
/// call goes on as its comment says. One object serves one thread at a time.
class QnLearningSchedule {
 public:
  /// S/W or W/N, as the generator fills by.
  using Basis = QnImportanceGenerator::Basis;

  /// The schedule's limits and rules; the defaults need no tuning.
  struct Settings {
    /// Histories of each iteration while the windows advance.
    long iterationHistories = 5000;
    /// Histories of the final iteration, for the S/W estimates.
    long finalHistories = 50000;
    /// The most iterations, the final one included.
    int maxIterations = 100;
    /// The most histories of all iterations together.
    long maxHistories = 2000000;
    /// An estimate is usable when its relative error is at most this.
    double maxRelativeError = QnImportanceGenerator::kNoisyRelativeError;
    /// The windows have settled when none moved by this factor or more.
    double tolerance = 2.0;
    /// How far beyond the usable windows' range a noisy estimate may put a
    /// window, as a factor.
    double noisyFactor = 4.0;
    /// The lower weight of a region without an estimate; 0: no window.
    double fallbackLowerWeight = 0.0;
  };

  /// Why the schedule stopped.
  enum class Stop {
    kRunning,     ///< it has not stopped yet
    kCovered,     ///< the windows cover the problem and have settled
    kIterations,  ///< Settings::maxIterations ran out first
    kHistories    ///< Settings::maxHistories ran out first
  };

  /// What one iteration played and what the estimates said after it.
  struct Iteration {
    long histories = 0;                ///< histories the iteration ran
    bool final = false;                ///< the final iteration, for S/W
    bool played = false;               ///< it played windows (false: analog)
    Basis basis = Basis::kPopulation;  ///< of the windows filled after it
    long cellsEntered = 0;  ///< cells entered by all iterations so far
    long cellsUsable = 0;   ///< listed cells whose estimates are usable
    long cellsNoisy = 0;    ///< listed cells with a noisy estimate
    /// The largest factor by which a window moved from the windows the
    /// iteration played to those filled after it; +inf when a cell gained
    /// or lost a window (always after the analog start).
    double move = QnImportanceGenerator::kInf;
  };

  /// `cells`: the host's cells, which all get windows, as does every cell
  /// entered; `reference`: the source's cell, whose window has the lower
  /// weight `referenceLowerWeight` (the survival weight over the survival
  /// factor puts the source at the survival weight); `upperEnergyBounds`:
  /// the bands, as the generators' (which must be the same). A
  /// referenceLowerWeight that is not a positive finite number is reported
  /// and taken as 1. Settings out of range are reported and the default is
  /// taken for each: histories, maxIterations, maxHistories below 1,
  /// maxRelativeError not positive, tolerance or noisyFactor not above 1,
  /// fallbackLowerWeight negative or not finite. The world volume is not
  /// owned and must outlive the schedule.
  QnLearningSchedule(const QnVPhysicalVolume& worldvolume,
                     const std::vector<QnGeometryCell>& cells,
                     const QnGeometryCell& reference,
                     double referenceLowerWeight,
                     const std::set<double>& upperEnergyBounds,
                     const Settings& settings);
  /// The same with the default settings.
  QnLearningSchedule(const QnVPhysicalVolume& worldvolume,
                     const std::vector<QnGeometryCell>& cells,
                     const QnGeometryCell& reference,
                     double referenceLowerWeight,
                     const std::set<double>& upperEnergyBounds = {});

  /// The histories the next iteration is to run; 0 when the schedule is
  /// done.
  long GetNextHistories() const { return fNext; }
  /// True when the next iteration is the final one.
  bool IsNextFinal() const { return fNextFinal; }
  /// True once the schedule is done: the windows are the learnt ones.
  bool IsDone() const { return fNext == 0; }
  /// False before the first iteration, which is analog; true after.
  bool HasWindows() const { return !fIterations.empty(); }
  /// Fills an empty store with the windows to play next or, once done, the
  /// learnt ones: the bands as general bounds (one band, upper bound +inf,
  /// without bands) and one lower weight per band for every listed cell and
  /// every cell entered. Before the first iteration every lower weight is
  /// the fallback. A store that is not empty is reported and left as it was.
  void FillWindows(QnWeightWindowStore& store) const;
  /// Adds an iteration's histories, recorded by `generator` while playing
  /// the windows FillWindows gave (GetNextHistories of them; the generator
  /// says how many it ran), and plans the next iteration. Reports and adds
  /// nothing: once done, a generator of another world or other bands, a
  /// generator in a history, or one that ran no history.
  void AddIteration(const QnImportanceGenerator& generator);

  /// Every estimate so far: the iterations' generators merged.
  const QnImportanceGenerator& GetGenerator() const { return fGenerator; }
  /// The iterations so far, in order.
  const std::vector<Iteration>& GetIterations() const { return fIterations; }
  /// Why the schedule stopped; kRunning before it has.
  Stop GetStop() const { return fStop; }
  /// Histories of all iterations so far.
  long GetHistories() const { return fGenerator.GetHistories(); }
  /// The settings in use.
  const Settings& GetSettings() const { return fSettings; }
  /// The basis of the windows FillWindows gives.
  Basis GetBasis() const { return fBasis; }

  /// The listed cells, each once.
  long GetCellsListed() const { return static_cast<long>(fListed.size()); }
  /// Of the listed cells, those whose windows come from usable estimates in
  /// every band particles entered.
  long GetCellsUsable() const { return fUsable; }
  /// Of the listed cells, those with a window from a noisy estimate in some
  /// band.
  long GetCellsNoisy() const { return fNoisy; }
  /// Of the listed cells, those without any estimate: never entered, or
  /// (S/W) never scored; their windows are the fallback.
  long GetCellsFallback() const { return fFallback; }
  /// The estimate the windows are filled from, of the cell's band at
  /// `energy`: W/N and S/W of each iteration, pooled with weights inverse
  /// to their variances (iterations whose estimate is 0 or not estimable
  /// add nothing), so that an iteration in which the cell was entered by a
  /// few heavy particles does not outweigh later ones that cover it; the
  /// relative errors are those of the pooled values; entries and histories
  /// are summed. Empty for a cell never entered and an energy in no band.
  QnImportanceGenerator::Estimate GetEstimate(const QnGeometryCell& cell,
                                              double energy) const;
  /// The lower weight the windows FillWindows gives for a cell at `energy`;
  /// 0 for an energy in no band and a cell neither listed nor entered.
  double GetLowerWeight(const QnGeometryCell& cell, double energy) const;

 private:
  using Windows =
      std::map<QnGeometryCell, std::vector<double>, QnGeometryCellComp>;
  enum class Kind { kUsable, kNoisy, kNone };

  /// An estimate pooled over iterations: their values weighted by the
  /// inverse of their variances.
  class Pooled {
   public:
    /// Adds an iteration's value and its relative error; a value that is
    /// not positive and finite, or an error that is not finite, adds
    /// nothing.
    void Add(double value, double relativeError);
    double Value() const;
    double RelativeError() const;

   private:
    double fWeighted = 0;
    double fInverse = 0;
  };
  /// A region's pooled estimates.
  struct Combined {
    long entries = 0;
    long histories = 0;
    Pooled weight;
    Pooled importance;
  };

  /// Pools the estimates of an iteration's generator.
  void Combine(const QnImportanceGenerator& generator);
  /// Fills fWindows from the pooled estimates by `basis`, and the counts;
  /// returns the cells, listed or not, with a noisy estimate.
  long FillFromEstimates(Basis basis);
  /// True when every cell usable by W/N is usable by S/W too.
  bool ScoresCover() const;
  Kind KindOf(const QnImportanceGenerator::Estimate& e, Basis basis) const;
  /// The value of the basis in an estimate.
  static double Measure(const QnImportanceGenerator::Estimate& e, Basis basis);
  /// An energy in each band.
  std::vector<double> BandEnergies() const;
  /// The largest factor between two sets of windows.
  static double Move(const Windows& before, const Windows& after);
  /// Plans the next iteration, or stops.
  void Plan(bool covered);
  void Error(const char* message) const;

  friend std::ostream& operator<<(std::ostream& out,
                                  const QnLearningSchedule& schedule);

  const QnVPhysicalVolume* fWorld;
  std::vector<QnGeometryCell> fListed;
  QnGeometryCell fReference;
  double fReferenceLower;
  std::set<double> fBounds;
  Settings fSettings;
  QnImportanceGenerator fGenerator;
  Windows fWindows;
  std::map<QnGeometryCell, std::vector<Combined>, QnGeometryCellComp> fCombined;
  std::vector<Iteration> fIterations;
  Stop fStop = Stop::kRunning;
  Stop fFinalStop = Stop::kRunning;  // the stop the final iteration ends in
  Basis fBasis = Basis::kPopulation;
  long fNext = 0;
  bool fNextFinal = false;
  long fUsable = 0;
  long fNoisy = 0;
  long fFallback = 0;
};

/// One line per iteration (histories, analog or played, the cells entered,
/// usable and noisy, how far the windows moved, the basis after it), then
/// the outcome: why it stopped, the listed cells with a usable estimate out
/// of the cells listed, those windowed by a noisy estimate, those given the
/// fallback. Leaves the stream's formatting as it was; does not flush.
std::ostream& operator<<(std::ostream& out, const QnLearningSchedule& schedule);

#endif
