#ifndef SLABSHIELD_LEARNING_HH
#define SLABSHIELD_LEARNING_HH

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HistoryBatches.hh"
#include "Problem.hh"
#include "QnLearningSchedule.hh"
#include "QnWeightWindowStore.hh"
#include "SlabGeometry.hh"
#include "Transport.hh"

namespace slabshield {

// One learning run of the generated method.
struct LearningRun {
  std::int64_t histories = 0;
  // The windows the run gave follow S/W (true) or W/N (false).
  bool byScores = false;
  // Layers whose S/W, pooled over the runs so far, lies within
  // kMaxLearntRelativeError.
  int layersScored = 0;
  // Process CPU time of the run and of filling its windows.
  double cpuSeconds = 0.0;
  // Particles the run followed: the sources and every copy made of them.
  std::int64_t tracked = 0;
};

// An estimate of W/N or S/W counts for a window when its relative error is
// at most this.
inline constexpr double kMaxLearntRelativeError = 0.5;

// How far the learnt windows reached.
struct LearningReach {
  // Layers of the shield the learnt windows leave without a window.
  int layersWithoutWindow = 0;
  // The schedule's cells (the layers and both vacuum cells, which particles
  // leave and never enter): with a usable estimate, with a window from a
  // noisy one, with the fallback (no window).
  long cellsListed = 0;
  long cellsUsable = 0;
  long cellsNoisy = 0;
  long cellsFallback = 0;
  QnLearningSchedule::Stop stop = QnLearningSchedule::Stop::kRunning;
};

// What the learning runs leave: windows for every cell of the geometry, the
// vacuum's included (which have none: leaving plays no game), one store
// for each thread of the spread (a store's lookups move its cached
// position), all alike, or one to share when the spread shares tables.
struct LearntWindows {
  std::vector<std::unique_ptr<QnWeightWindowStore>> stores;
  std::vector<LearningRun> runs;
  LearningReach reach;
  // The final run's sums, `mergeSums` added, as a generator sums file.
  std::string sums;
};

// Learns weight windows in runs driven by a QnLearningSchedule with its
// default rules, parameters.learnIterations runs and
// parameters.learnHistories histories at most; each run is recorded by a
// QnImportanceGenerator of its own: the first is analog, each later one
// plays the weight-window method's game on the windows the schedule gives.
// The windows follow W/N (the population) until the final run, then S/W
// where every layer has one; either way normalised so that the source,
// weight 1 in layer 0, sits at the survival weight. The runs' histories
// draw from `streams`, numbered on from one run to the next, in batches on
// the spread's threads, every batch recorded by a generator of its own and
// the generators merged in batch order: the windows are the same for any
// number of threads and ranks. The final run adds the sums of `mergeSums`
// (generator sums files checked by LoadSums) to its own before the schedule
// takes it. `progress`, when set, is called now and then with the histories
// done.
LearntWindows LearnWindows(const Problem& problem,
                           const BiasingParameters& parameters,
                           const SlabGeometry& geometry, const Streams& streams,
                           const Spread& spread = {},
                           const Progress& progress = {},
                           const std::vector<std::string>& mergeSums = {});

// Why the schedule stopped, for a reader: "the windows cover the shield",
// or the limit (and its option) that ran out first.
std::string StopReason(QnLearningSchedule::Stop stop);

// How far the learnt windows reached, on one line: the layers with a
// window, the cells with a usable estimate out of the cells listed, those
// windowed by a noisy estimate and those given the fallback, and why the
// learning stopped.
std::string ReachLine(const LearningReach& reach, int layers);

// The warning due before the production run when the learnt windows leave
// layers of the shield without a window, naming how many; nothing when
// every layer has one.
std::optional<std::string> ReachWarning(const LearningReach& reach, int layers);

}  // namespace slabshield

#endif
