#ifndef SLABSHIELD_LEARNING_HH
#define SLABSHIELD_LEARNING_HH

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
// vacuum's included (which have none: leaving plays no game).
struct LearntWindows {
  std::unique_ptr<QnWeightWindowStore> store;
  std::vector<LearningRun> runs;
  // The last run's sums, `mergeSums` added, as a generator sums file.
  std::string sums;
};

// Learns weight windows in parameters.learnIterations runs (at least one)
// of parameters.learnHistories histories, each recorded by a
// QnImportanceGenerator of its own: the first run is analog, each later one
// plays the weight-window method's game on the windows of the run before.
// A run's windows follow W/N (the population) while some layer has no
// sound S/W yet, then S/W; either way normalised so that the source, weight
// 1 in layer 0, sits at the survival weight. Draws from CLHEP's engine.
// The last run adds the sums of `mergeSums` (generator sums files checked
// by LoadSums) to its own before its windows are filled. `progress`, when
// set, is called now and then with the histories done.
LearntWindows LearnWindows(const Problem& problem,
                           const BiasingParameters& parameters,
                           const SlabGeometry& geometry,
                           const Progress& progress = {},
                           const std::vector<std::string>& mergeSums = {});

}  // namespace slabshield

#endif
