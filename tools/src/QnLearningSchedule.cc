/*
 * Plans a series of learning runs and turns their pooled estimates into lower weights for weight
 * windows. The constructor repairs bad settings, gives the listed cells the fallback weight and
 * plans the first run. The caller then runs the planned number of histories and hands the
 * generator to AddIteration, which pools its estimates, recomputes the windows from the whole pool
 * and plans again. Runs go on until the windows settle or a limit nears; one final run follows,
 * and adding it ends the schedule. FillWindows copies the current windows into an empty store.
 */
#include "QnLearningSchedule.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "QnException.hh"
#include "QnWeightWindowStore.hh"

namespace {

using Estimate = QnImportanceGenerator::Estimate;
using Basis = QnLearningSchedule::Basis;
constexpr double kInf = QnImportanceGenerator::kInf;

// A lower weight a store can take; 0 otherwise.
double InRange(double value) {
  return std::isfinite(value) && value > 0 ? value : 0.0;
}

}  // namespace

QnLearningSchedule::QnLearningSchedule(
    const QnVPhysicalVolume& worldvolume,
    const std::vector<QnGeometryCell>& cells, const QnGeometryCell& reference,
    double referenceLowerWeight, const std::set<double>& upperEnergyBounds,
    const Settings& settings)
    : fWorld(&worldvolume),
      fReference(reference),
      fReferenceLower(referenceLowerWeight),
      fSettings(settings),
      fGenerator(worldvolume, upperEnergyBounds) {
  fBounds = fGenerator.GetUpperEnergyBounds();
  // Written as a negated comparison so that NaN is rejected too; the settings below use the same
  // form.
  if (!(fReferenceLower > 0) || !std::isfinite(fReferenceLower)) {
    Error(
        "QnLearningSchedule() - Reference lower weight must be a positive "
        "finite number; taken as 1.");
    fReferenceLower = 1.0;
  }
  const Settings defaults;
  Settings& s = fSettings;
  if (s.iterationHistories < 1) {
    Error("QnLearningSchedule() - iterationHistories below 1; default taken.");
    s.iterationHistories = defaults.iterationHistories;
  }
  if (s.finalHistories < 1) {
    Error("QnLearningSchedule() - finalHistories below 1; default taken.");
    s.finalHistories = defaults.finalHistories;
  }
  if (s.maxIterations < 1) {
    Error("QnLearningSchedule() - maxIterations below 1; default taken.");
    s.maxIterations = defaults.maxIterations;
  }
  if (s.maxHistories < 1) {
    Error("QnLearningSchedule() - maxHistories below 1; default taken.");
    s.maxHistories = defaults.maxHistories;
  }
  if (!(s.maxRelativeError > 0)) {
    Error(
        "QnLearningSchedule() - maxRelativeError must be positive; default "
        "taken.");
    s.maxRelativeError = defaults.maxRelativeError;
  }
  if (!(s.tolerance > 1)) {
    Error("QnLearningSchedule() - tolerance must be above 1; default taken.");
    s.tolerance = defaults.tolerance;
  }
  if (!(s.noisyFactor > 1)) {
    Error("QnLearningSchedule() - noisyFactor must be above 1; default taken.");
    s.noisyFactor = defaults.noisyFactor;
  }
  if (!(s.fallbackLowerWeight >= 0) || !std::isfinite(s.fallbackLowerWeight)) {
    Error(
        "QnLearningSchedule() - fallbackLowerWeight must be a finite number "
        "of 0 or more; default taken.");
    s.fallbackLowerWeight = defaults.fallbackLowerWeight;
  }
  const std::size_t bands = BandEnergies().size();
  for (const QnGeometryCell& cell : cells) {
    // A cell given twice is listed once, since emplace reports the second as not added.
    const auto added = fWindows.emplace(
        cell, std::vector<double>(bands, s.fallbackLowerWeight));
    if (added.second) fListed.push_back(cell);
  }
  // Before the first run no cell has an estimate, so the listed cells all count as fallback.
  fFallback = GetCellsListed();
  Plan(false);
}

QnLearningSchedule::QnLearningSchedule(
    const QnVPhysicalVolume& worldvolume,
    const std::vector<QnGeometryCell>& cells, const QnGeometryCell& reference,
    double referenceLowerWeight, const std::set<double>& upperEnergyBounds)
    : QnLearningSchedule(worldvolume, cells, reference, referenceLowerWeight,
                         upperEnergyBounds, Settings()) {}

// Chooses the next run from what is left of both limits. With maxHistories 1000,
// iterationHistories 100 and finalHistories 500, learning runs are planned while at least 600
// histories remain. Once 500 are used, the remaining 500 go to the final run.
void QnLearningSchedule::Plan(bool covered) {
  const long used = GetHistories();
  const long remaining = fSettings.maxHistories - used;
  const long iterationsLeft =
      fSettings.maxIterations - static_cast<long>(fIterations.size());
  // Cleared first, so that the early return below leaves no run planned.
  fNextFinal = false;
  fNext = 0;
  if (remaining <= 0 || iterationsLeft <= 0) {
    fStop = iterationsLeft <= 0 ? Stop::kIterations : Stop::kHistories;
    return;
  }
  // A learning run is planned only if a full final run still fits after it, both in iterations and
  // in histories.
  if (!covered && iterationsLeft >= 2 &&
      remaining >= fSettings.iterationHistories + fSettings.finalHistories) {
    fNext = fSettings.iterationHistories;
    return;
  }
  fNextFinal = true;
  // The final run may be shorter than asked for when the budget holds less.
  fNext = std::min(fSettings.finalHistories, remaining);
  // Kept aside until the final run is added, because the schedule is still running up to then.
  fFinalStop = covered              ? Stop::kCovered
               : iterationsLeft < 2 ? Stop::kIterations
                                    : Stop::kHistories;
}

// Takes in the results of one run. All checks come before the first change, so a rejected
// generator leaves the pool, the windows and the plan as they were. Combine must precede
// ScoresCover and FillFromEstimates, which read the pooled estimates, and Plan comes last because
// it counts the iteration just stored.
void QnLearningSchedule::AddIteration(const QnImportanceGenerator& generator) {
  if (IsDone()) {
    Error("AddIteration() - The schedule is done; nothing added.");
    return;
  }
  if (&generator == &fGenerator) {
    Error("AddIteration() - The schedule's own generator; nothing added.");
    return;
  }
  if (&generator.GetWorldVolume() != fWorld) {
    Error("AddIteration() - Generator of another world; nothing added.");
    return;
  }
  if (generator.GetUpperEnergyBounds() != fBounds) {
    Error("AddIteration() - Generator of other energy bands; nothing added.");
    return;
  }
  if (generator.IsInHistory()) {
    Error("AddIteration() - Generator is in a history; nothing added.");
    return;
  }
  if (generator.GetHistories() == 0) {
    Error("AddIteration() - Generator ran no history; nothing added.");
    return;
  }
  fGenerator.Merge(generator);
  Combine(generator);

  Iteration iteration;
  iteration.histories = generator.GetHistories();
  iteration.final = fNextFinal;
  iteration.played = HasWindows();
  // Scores are used only in the final run, and only if they are usable wherever the population
  // estimate is. Otherwise the windows would lose regions that the population already covers.
  iteration.basis =
      iteration.final && ScoresCover() ? Basis::kScores : Basis::kPopulation;
  // FillFromEstimates overwrites fWindows, so the old windows are copied first for the comparison
  // in Move.
  const Windows played = fWindows;
  const long noisyEntered = FillFromEstimates(iteration.basis);
  iteration.cellsEntered = static_cast<long>(fGenerator.GetCells().size());
  iteration.cellsUsable = fUsable;
  iteration.cellsNoisy = fNoisy;
  if (iteration.played) iteration.move = Move(played, fWindows);
  fIterations.push_back(iteration);

  if (iteration.final) {
    fNext = 0;
    fNextFinal = false;
    fStop = fFinalStop;
    return;
  }
  // Learning counts as settled only if this run used windows, no entered cell is noisy and no
  // window moved by the tolerance factor or more. A window that appears or vanishes gives an
  // infinite move and so keeps learning going.
  Plan(iteration.played && noisyEntered == 0 &&
       iteration.move < fSettings.tolerance);
}

// Recomputes every window from the pooled estimates and returns how many cells, listed or not,
// have a noisy band. It works in passes: classify the regions, find the normalisation, find the
// range of the usable windows, then write the weights. Each pass needs the one before it complete
// over all cells.
long QnLearningSchedule::FillFromEstimates(Basis basis) {
  fBasis = basis;
  const std::vector<double> energies = BandEnergies();
  const std::size_t bands = energies.size();
  // Cells that particles entered without being listed get windows as well; the zeros are
  // placeholders that the last pass replaces.
  for (const QnGeometryCell& cell : fGenerator.GetCells()) {
    fWindows.emplace(cell, std::vector<double>(bands, 0.0));
  }

  // Each region's kind and measure.
  struct Region {
    Kind kind = Kind::kNone;
    double measure = 0;
  };
  std::map<QnGeometryCell, std::vector<Region>, QnGeometryCellComp> regions;
  for (const auto& windows : fWindows) {
    std::vector<Region>& cell = regions[windows.first];
    cell.resize(bands);
    for (std::size_t b = 0; b < bands; ++b) {
      const Estimate e = GetEstimate(windows.first, energies[b]);
      cell[b].kind = KindOf(e, basis);
      cell[b].measure = Measure(e, basis);
    }
  }

  // The measure each band is normalised on: the reference's where usable.
  std::vector<double> norm(bands, 0.0);
  const auto ref = regions.find(fReference);
  double largest = 0;
  std::vector<double> bandLargest(bands, 0.0);
  for (const auto& cell : regions) {
    for (std::size_t b = 0; b < bands; ++b) {
      if (cell.second[b].kind != Kind::kUsable) continue;
      largest = std::max(largest, cell.second[b].measure);
      bandLargest[b] = std::max(bandLargest[b], cell.second[b].measure);
    }
  }
  // Scores share one norm across the bands, so importances at different energies stay comparable:
  // the reference cell's largest usable one, or else the largest anywhere. Populations are
  // normalised band by band, on the reference or else on the band's largest usable value.
  if (basis == Basis::kScores) {
    double imax = 0;
    if (ref != regions.end()) {
      for (const Region& region : ref->second) {
        if (region.kind == Kind::kUsable) imax = std::max(imax, region.measure);
      }
    }
    std::fill(norm.begin(), norm.end(), imax > 0 ? imax : largest);
  } else {
    for (std::size_t b = 0; b < bands; ++b) {
      const bool usable =
          ref != regions.end() && ref->second[b].kind == Kind::kUsable;
      norm[b] = usable ? ref->second[b].measure : bandLargest[b];
    }
  }
  // The weight follows the population but runs against the importance. With a reference weight of
  // 0.5, a norm of 2 and a measure of 4, the population basis gives 0.5 * (4 / 2) = 1 and the
  // score basis 0.5 * (2 / 4) = 0.25. A band without a norm gives 0.
  const auto lower = [&](double measure, std::size_t b) {
    if (!(norm[b] > 0)) return 0.0;
    return InRange(basis == Basis::kScores
                       ? fReferenceLower * (norm[b] / measure)
                       : fReferenceLower * (measure / norm[b]));
  };

  // The range the usable windows span, per band.
  std::vector<double> low(bands, kInf);
  std::vector<double> high(bands, 0.0);
  for (const auto& cell : regions) {
    for (std::size_t b = 0; b < bands; ++b) {
      if (cell.second[b].kind != Kind::kUsable) continue;
      const double w = lower(cell.second[b].measure, b);
      if (w > 0) {
        low[b] = std::min(low[b], w);
        high[b] = std::max(high[b], w);
      }
    }
  }

  std::set<QnGeometryCell, QnGeometryCellComp> listed(fListed.begin(),
                                                      fListed.end());
  fUsable = fNoisy = fFallback = 0;
  long noisyEntered = 0;
  const double factor = fSettings.noisyFactor;
  for (auto& windows : fWindows) {
    const std::vector<Region>& cell = regions[windows.first];
    bool noisy = false;
    bool usable = false;
    for (std::size_t b = 0; b < bands; ++b) {
      double& w = windows.second[b];
      switch (cell[b].kind) {
        case Kind::kUsable:
          w = lower(cell[b].measure, b);
          usable = true;
          break;
        case Kind::kNoisy:
          noisy = true;
          // A noisy estimate is kept, but held near the range of the usable windows. With low 0.1,
          // high 2 and factor 5 the limits are 0.02 and 10, so 0.004 becomes 0.02. Without a
          // usable window in the band there is no range to hold it to, and the fallback is taken.
          w = high[b] > 0 ? std::clamp(lower(cell[b].measure, b),
                                       low[b] / factor, high[b] * factor)
                          : fSettings.fallbackLowerWeight;
          break;
        case Kind::kNone:
          w = fSettings.fallbackLowerWeight;
          break;
      }
    }
    noisyEntered += noisy ? 1 : 0;
    // The three counters cover listed cells only, and one noisy band makes the whole cell noisy
    // even if its other bands are usable.
    if (listed.count(windows.first) == 0) continue;
    if (noisy) {
      ++fNoisy;
    } else if (usable) {
      ++fUsable;
    } else {
      ++fFallback;
    }
  }
  return noisyEntered;
}

// Adds one run's estimates to the pool, region by region. Entries and histories are summed even
// when Add leaves out the value itself.
void QnLearningSchedule::Combine(const QnImportanceGenerator& generator) {
  const std::vector<double> energies = BandEnergies();
  for (const QnGeometryCell& cell : generator.GetCells()) {
    std::vector<Combined>& combined = fCombined[cell];
    combined.resize(energies.size());
    for (std::size_t b = 0; b < energies.size(); ++b) {
      const Estimate e = generator.GetEstimate(cell, energies[b]);
      Combined& c = combined[b];
      c.entries += e.entries;
      c.histories += e.histories;
      c.weight.Add(e.weightPerHistory, e.weightRelativeError);
      c.importance.Add(e.importance, e.importanceRelativeError);
    }
  }
}

// Weights each value by its inverse variance. Values 2 and 4, both with relative error 0.1, have
// sigmas 0.2 and 0.4 and weights 25 and 6.25, so they pool to 75 / 31.25 = 2.4. Values that are
// zero or have an infinite error carry no usable weight and are skipped.
void QnLearningSchedule::Pooled::Add(double value, double relativeError) {
  if (!(value > 0) || !std::isfinite(value) || !std::isfinite(relativeError)) {
    return;
  }
  // A variance of 0 (every history alike) would outweigh any other.
  const double sigma = std::max(relativeError, 1e-6) * value;
  const double inverse = 1.0 / (sigma * sigma);
  // For a tiny value sigma squared can underflow to 0; the infinite weight would turn the pooled
  // value into NaN.
  if (!std::isfinite(inverse)) return;
  fWeighted += value * inverse;
  fInverse += inverse;
}

double QnLearningSchedule::Pooled::Value() const {
  return fInverse > 0 ? fWeighted / fInverse : 0.0;
}

double QnLearningSchedule::Pooled::RelativeError() const {
  const double value = Value();
  // The sigma of an inverse-variance mean is 1 / sqrt(sum of weights). In the example of 2 and 4
  // that is 0.179, or 0.075 relative to 2.4. An empty pool has an infinite error.
  return value > 0 ? 1.0 / std::sqrt(fInverse) / value : kInf;
}

QnImportanceGenerator::Estimate QnLearningSchedule::GetEstimate(
    const QnGeometryCell& cell, double energy) const {
  Estimate e;
  const auto found = fCombined.find(cell);
  if (found == fCombined.end() || std::isnan(energy)) return e;
  std::size_t band = 0;
  if (!fBounds.empty()) {
    // A bound belongs to the band above it: with bounds 1 and 10, energy 0.5 is in band 0 and 1 in
    // band 1, while 10 lies outside and gets the default estimate.
    const auto above = fBounds.upper_bound(energy);
    if (above == fBounds.end()) return e;
    band = static_cast<std::size_t>(std::distance(fBounds.begin(), above));
  }
  const Combined& c = found->second[band];
  e.entries = c.entries;
  e.histories = c.histories;
  e.weightPerHistory = c.weight.Value();
  e.weightRelativeError = c.weight.RelativeError();
  e.importance = c.importance.Value();
  e.importanceRelativeError = c.importance.RelativeError();
  return e;
}

// A single region with a usable population but no usable score is enough to refuse the score
// basis.
bool QnLearningSchedule::ScoresCover() const {
  const std::vector<double> energies = BandEnergies();
  for (const QnGeometryCell& cell : fGenerator.GetCells()) {
    for (double energy : energies) {
      const Estimate e = GetEstimate(cell, energy);
      if (KindOf(e, Basis::kPopulation) == Kind::kUsable &&
          KindOf(e, Basis::kScores) != Kind::kUsable) {
        return false;
      }
    }
  }
  return true;
}

QnLearningSchedule::Kind QnLearningSchedule::KindOf(const Estimate& e,
                                                    Basis basis) const {
  // No positive measure means no estimate at all, whatever its error says.
  if (!(Measure(e, basis) > 0)) return Kind::kNone;
  const double error = basis == Basis::kScores ? e.importanceRelativeError
                                               : e.weightRelativeError;
  return error <= fSettings.maxRelativeError ? Kind::kUsable : Kind::kNoisy;
}

double QnLearningSchedule::Measure(const Estimate& e, Basis basis) {
  const double m = basis == Basis::kScores ? e.importance : e.weightPerHistory;
  return std::isfinite(m) && m > 0 ? m : 0.0;
}

// Gives one energy inside each band, in band order, for calls that look bands up by energy. Bounds
// 1 and 10 give the value just below 1, then 1 itself, which upper_bound places in band 1. Without
// bounds there is one band, and any energy serves.
std::vector<double> QnLearningSchedule::BandEnergies() const {
  if (fBounds.empty()) return {0.0};
  std::vector<double> energies;
  double below = -kInf;
  for (double bound : fBounds) {
    energies.push_back(below == -kInf ? std::nextafter(bound, -kInf) : below);
    below = bound;
  }
  return energies;
}

// Returns the largest factor by which a window changed, in either direction: 0.5 to 0.8 gives 1.6,
// and 0.5 to 0.25 gives 2. Unchanged windows give 1.
double QnLearningSchedule::Move(const Windows& before, const Windows& after) {
  double move = 1.0;
  for (const auto& cell : after) {
    const auto old = before.find(cell.first);
    for (std::size_t b = 0; b < cell.second.size(); ++b) {
      const double now = cell.second[b];
      const double was =
          old != before.end() && b < old->second.size() ? old->second[b] : 0.0;
      // A window that appears or vanishes has no finite ratio; this also keeps the divisions below
      // free of zeros.
      if ((now > 0) != (was > 0)) return kInf;
      if (now > 0) move = std::max({move, now / was, was / now});
    }
  }
  return move;
}

void QnLearningSchedule::FillWindows(QnWeightWindowStore& store) const {
  if (!store.GetCellLowerWeightMap().empty()) {
    Error("FillWindows() - Store is not empty; nothing filled.");
    return;
  }
  std::set<double> bounds = fBounds;
  // Without bounds each cell still holds one weight, which needs one band to go with it, here
  // reaching up to infinity.
  if (bounds.empty()) bounds.insert(kInf);
  store.SetGeneralUpperEnergyBounds(bounds);
  for (const auto& windows : fWindows) {
    store.AddLowerWeights(windows.first, windows.second);
  }
}

double QnLearningSchedule::GetLowerWeight(const QnGeometryCell& cell,
                                          double energy) const {
  std::size_t band = 0;
  if (!fBounds.empty()) {
    const auto above = fBounds.upper_bound(energy);
    // Energies at or above the last bound have no window, which is reported as 0, as for an
    // unknown cell.
    if (above == fBounds.end() || std::isnan(energy)) return 0.0;
    band = static_cast<std::size_t>(std::distance(fBounds.begin(), above));
  }
  const auto found = fWindows.find(cell);
  return found != fWindows.end() ? found->second[band] : 0.0;
}

void QnLearningSchedule::Error(const char* message) const {
  QnException("QnLearningSchedule::Error()", "GeomBias0002", QnFatalError,
              message);
}

namespace {

const char* StopText(QnLearningSchedule::Stop stop) {
  switch (stop) {
    case QnLearningSchedule::Stop::kRunning:
      return "still learning";
    case QnLearningSchedule::Stop::kCovered:
      return "the windows cover the cells particles reach and have settled";
    case QnLearningSchedule::Stop::kIterations:
      return "the iteration limit ran out first";
    case QnLearningSchedule::Stop::kHistories:
      return "the history budget ran out first";
  }
  return "?";
}

std::string MoveText(double move) {
  // An infinite move means that some window appeared or vanished, so there is no factor to print.
  if (!std::isfinite(move)) return "new";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", move);
  return text;
}

std::string Column(const std::string& text, std::size_t width) {
  // Pads on the left to align right; longer text is kept whole and widens its column.
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out,
                         const QnLearningSchedule& schedule) {
  std::ostringstream text;
  const auto& iterations = schedule.GetIterations();
  text << "QnLearningSchedule: " << iterations.size() << " iterations, "
       << schedule.GetHistories() << " histories; "
       << StopText(schedule.GetStop()) << '\n'
       << "iteration   histories   windows   entered    usable     noisy"
          "     moved  basis\n";
  for (std::size_t i = 0; i < iterations.size(); ++i) {
    const QnLearningSchedule::Iteration& it = iterations[i];
    text << Column(std::to_string(i + 1), 9)
         << Column(std::to_string(it.histories), 12)
         << Column(it.played ? "played" : "analog", 10)
         << Column(std::to_string(it.cellsEntered), 10)
         << Column(std::to_string(it.cellsUsable), 10)
         << Column(std::to_string(it.cellsNoisy), 10)
         << Column(it.played ? MoveText(it.move) : "-", 10) << "  "
         << (it.basis == QnLearningSchedule::Basis::kScores ? "S/W" : "W/N")
         << (it.final ? ", final" : "") << '\n';
  }
  text << "cells with a usable estimate: " << schedule.GetCellsUsable()
       << " of " << schedule.GetCellsListed()
       << " listed; windows from a noisy estimate: " << schedule.GetCellsNoisy()
       << "; fallback, no estimate: " << schedule.GetCellsFallback() << '\n';
  const std::string result = text.str();
  // An unformatted write of the finished text, so the width and number format set on the caller's
  // stream do not alter the table.
  out.write(result.data(), static_cast<std::streamsize>(result.size()));
  return out;
}
