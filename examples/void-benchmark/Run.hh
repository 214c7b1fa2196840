#ifndef VOIDBENCH_RUN_HH
#define VOIDBENCH_RUN_HH

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Biasing.hh"
#include "CommandLine.hh"
#include "Learning.hh"
#include "Problem.hh"
#include "QnWeightAudit.hh"
#include "QnWeightWindowStore.hh"
#include "Tally.hh"
#include "Transport.hh"
#include "VoxelMesh.hh"

namespace qnexample {
class Ranks;
}  // namespace qnexample

namespace voidbench {

// What one run of the program does.
// The common options (--histories, --seed, --threads, --lookup, --json, -q)
// and the problem's.
struct Settings : qnexample::CommonSettings {
  int problem = 3;
  Case c = Case::kScatterer;
  double voxelSide = 5.0;     // cm
  double detectorSide = 1.0;  // cm
  // Each method's run takes `histories` (CommonSettings) or, when `seconds`
  // is above 0, as many batches of histories as that CPU time allows
  // (learning not counted).
  double seconds = 0.0;
  BiasingParameters biasing;
  LearningParameters learning;
  // A biasing file of weight windows that the weight-window method plays
  // instead of learning its own; empty: none.
  std::string loadedWindows;
};

// What one method's run found.
struct MethodResult {
  Method method = Method::kAnalog;
  std::int64_t histories = 0;
  // Per detector, the flux averaged over its cube.
  std::vector<Estimate> flux;
  // Histories that scored at each detector.
  std::vector<std::int64_t> scoring;
  Estimate leakage;
  Estimate absorption;
  QnWeightAudit balance;
  QnWeightAudit decisions;
  long cappedDecisions = 0;
  long refusedDecisions = 0;
  long historiesAtBudget = 0;
  // Process CPU time of the run after the learning (all its threads, and
  // all its ranks'), and the learning's.
  double cpuSeconds = 0.0;
  // Wall-clock time of the run after the learning.
  double wallSeconds = 0.0;
  double learningCpuSeconds = 0.0;
  std::int64_t learningHistories = 0;
  std::vector<LearningRun> learning;
  // Particles started and faces crossed between voxels.
  std::int64_t tracked = 0;
  std::int64_t crossings = 0;
  // The voxels' lower weights (weight-window) or importances (importance)
  // played; empty for analog.
  std::vector<double> lowerWeights;
  std::vector<double> importances;
  // The windows played as a biasing file; empty but for weight-window.
  std::string windowsFile;
};

// Reads a biasing file of weight windows into a store of the mesh's world.
// Throws std::runtime_error naming the cells that are not voxels of the
// mesh and the voxels without a window, when the file is of another mesh;
// a file the reader refuses is reported through QnException.
std::unique_ptr<QnWeightWindowStore> ReadWindows(const std::string& text,
                                                 const VoxelMesh& mesh);

// The engine seed of one method's run: each method its own stream.
long MethodSeed(std::uint32_t seed, Method method);

// Runs one method. The learnt methods learn first (Learn), then the run
// plays; every history of the method, the learning's first, draws from the
// QnHistoryEngine stream (MethodSeed, h), its copies too, through
// QnThreadEngines installed for the run (the engine in place before is put
// back): the learning's histories are numbered from 0 and the run's on
// from there. The histories play in batches (PlayRun says how large)
// on settings.threads threads and the ranks' processes, each batch's sums
// added in batch order (PlayRun), so that the result, but for its times, is
// the same for any number of threads and ranks (with --seconds or
// --learn-seconds, the histories run depend on the machine, the threads and
// the ranks). Each thread has its own biasing (MakeThreadBiasings, shared
// tables as settings.SharedTables() says), transport and split limit.
// Under ranks, only rank 0's result holds the sums, and its CPU times are
// every rank's. `progress` is told the histories done, the learning's
// included (on rank 0).
MethodResult RunMethod(const Settings& settings, Method method,
                       const Progress& progress = {},
                       qnexample::Ranks* ranks = nullptr);

}  // namespace voidbench

#endif
