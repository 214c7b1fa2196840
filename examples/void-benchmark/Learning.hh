#ifndef VOIDBENCH_LEARNING_HH
#define VOIDBENCH_LEARNING_HH

#include <cstdint>
#include <memory>
#include <vector>

#include "Biasing.hh"
#include "Detectors.hh"
#include "HistoryBatches.hh"
#include "Problem.hh"
#include "QnIStore.hh"
#include "QnWeightWindowStore.hh"
#include "Transport.hh"
#include "VoxelMesh.hh"

namespace voidbench {

// What the learnt windows or importances aim at. kPopulation: W/N, the
// weight entering each voxel per history, which spreads particles evenly
// over the mesh. kScores: S/W with a response that weights each detector
// by the inverse of its own flux estimated by the run before, which aims at
// equal relative errors at every detector.
enum class Aim { kPopulation, kScores };

const char* AimName(Aim aim);

// How the windows and importances are learnt: `iterations` runs (at least
// one), each of `histories` histories or, when `seconds` is above 0, of as
// many batches of histories as that CPU time allows.
struct LearningParameters {
  int iterations = 4;
  std::int64_t histories = 100000;
  double seconds = 0.0;
  Aim aim = Aim::kScores;
  // An estimate counts for a window or an importance when its relative
  // error is at most this.
  double maxRelativeError = 0.5;
  // The response weights each learning cube (detectorSide) by its flux to
  // the power -responsePower: 1 aims at equal relative errors; above 1
  // leans further towards the faint cubes, whose importance a short run
  // underrates.
  double responsePower = 1.25;
  // A learning cube's flux in the previous run counts for the response when
  // its relative error is at most this.
  double maxResponseError = 0.5;
  // Side in cm of the cubes centred on the detector points that the
  // learning runs score in, and whose fluxes set the response: far larger
  // than the detectors, so that a short run scores at the faint ones often
  // enough for S/W to be estimated on the way to them.
  double detectorSide = 30.0;
};

// One learning run.
struct LearningRun {
  std::int64_t histories = 0;
  // The run's windows or importances follow S/W (else W/N).
  bool byScores = false;
  // Voxels that got a window or an importance from an estimate.
  int voxelsEstimated = 0;
  // Learning cubes whose flux the run estimated within maxResponseError.
  int detectorsEstimated = 0;
  // Process CPU time of the run and of filling its store.
  double cpuSeconds = 0.0;
};

// What the learning leaves: a store that knows every voxel (windows for the
// weight-window method, importances for the importance method) and the
// record of the runs.
struct Learnt {
  std::unique_ptr<QnWeightWindowStore> windows;
  std::unique_ptr<QnIStore> importances;
  std::vector<LearningRun> runs;
};

// Learns the windows (method kWeightWindow) or importances (kImportance)
// with a QnImportanceGenerator per run: the first run is analog, each later
// one plays the method's game on what the run before learnt. The runs score
// in `scored`, the cubes of side LearningParameters::detectorSide on the
// detector points. Runs learn W/N until one has estimated the flux in every
// cube (or, at the latest, until two runs are left); with the aim kScores
// the later runs learn S/W, with the response fixed from that run's fluxes
// (a cube it did not estimate weighted as the faintest it did), and their
// sums merged, as the importance does not depend on the game. S/W fills the
// voxels where it is estimated within maxRelativeError; the others take
// this run's W/N values on the scale of the S/W ones (the median ratio of
// the two), the voids' voxels get no window, and the windows are scaled so
// that the median source voxel has the survival weight of a source particle
// (importances: the voxel at the origin has importance 1). The runs'
// histories draw from `streams`, numbered on from one run to the next, and
// play in batches on the spread's threads and ranks (PlayRun), every batch
// recorded by a generator of its own and the generators merged in batch
// order; every rank gets the merged sums and learns from them: what is
// learnt is the same for any number of threads and ranks, unless the runs
// are timed.
Learnt Learn(Method method, const Problem& problem, const VoxelMesh& mesh,
             const Detectors& scored, const BiasingParameters& biasing,
             const LearningParameters& learning, const Streams& streams,
             const Spread& spread = {}, const Progress& progress = {});

// The process CPU time in seconds.
double CpuSeconds();

}  // namespace voidbench

#endif
