#ifndef SLABSHIELD_LEARNING_HH
#define SLABSHIELD_LEARNING_HH

#include <cstdint>
#include <memory>
#include <vector>

#include "HistoryBatches.hh"
#include "Problem.hh"
#include "QnWeightWindowStore.hh"
#include "SlabGeometry.hh"
#include "Transport.hh"

namespace slabshield {

// One learning run of the generated method.
struct LearningRun {
  std::int64_t histories = 0;
  // The windows the run gave follow S/W (true) or W/N (false).
  bool byScores = false;
  // Layers whose S/W the run estimated within kMaxLearntRelativeError.
  int layersScored = 0;
  // Process CPU time of the run and of filling its windows.
  double cpuSeconds = 0.0;
};

// An estimate of W/N or S/W counts for a window when its relative error is
// at most this.
inline constexpr double kMaxLearntRelativeError = 0.5;

// What the learning runs leave: windows for every cell of the geometry, the
// vacuum's included (which have none: leaving plays no game), one store
// for each thread of the spread (a store's lookups move its cached
// position), all alike.
struct LearntWindows {
  std::vector<std::unique_ptr<QnWeightWindowStore>> stores;
  std::vector<LearningRun> runs;
};

// Learns weight windows in parameters.learnIterations runs (at least one)
// of parameters.learnHistories histories, each recorded by a
// QnImportanceGenerator of its own: the first run is analog, each later one
// plays the weight-window method's game on the windows of the run before.
// A run's windows follow W/N (the population) while some layer has no
// sound S/W yet, then S/W; either way normalised so that the source, weight
// 1 in layer 0, sits at the survival weight. The runs' histories draw from
// `streams`, numbered on from one run to the next, in batches on the
// spread's threads, every batch recorded by a generator of its own and the
// generators merged in batch order: the windows are the same for any
// number of threads and ranks. `progress`, when set, is called now and
// then with the histories done.
LearntWindows LearnWindows(const Problem& problem,
                           const BiasingParameters& parameters,
                           const SlabGeometry& geometry, const Streams& streams,
                           const Spread& spread = {},
                           const Progress& progress = {});

}  // namespace slabshield

#endif
