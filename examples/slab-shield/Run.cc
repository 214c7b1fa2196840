#include "Run.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "Biasing.hh"
#include "SlabGeometry.hh"
#include "Transport.hh"

namespace slabshield {

namespace {

// Installs an engine as CLHEP's for its lifetime.
class EngineScope {
 public:
  explicit EngineScope(CLHEP::HepRandomEngine& engine)
      : fPrevious(CLHEP::HepRandom::getTheEngine()) {
    CLHEP::HepRandom::setTheEngine(&engine);
  }
  ~EngineScope() { CLHEP::HepRandom::setTheEngine(fPrevious); }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  CLHEP::HepRandomEngine* fPrevious;
};

int MethodIndex(Method method) {
  switch (method) {
    case Method::kAnalog:
      return 0;
    case Method::kImportance:
      return 1;
    case Method::kWeightWindow:
      return 2;
    case Method::kGenerated:
      return 3;
  }
  return 0;
}

}  // namespace

long MethodSeed(std::uint32_t seed, Method method) {
  // Distinct for the four methods of one seed; the engine keeps 32 bits.
  const std::uint32_t mixed =
      seed * 4u + static_cast<std::uint32_t>(MethodIndex(method));
  return static_cast<long>(mixed);
}

std::int64_t HistoriesToRun(Method method, const BiasingParameters& parameters,
                            std::int64_t histories) {
  if (method != Method::kGenerated) return histories;
  return histories + parameters.learnIterations * parameters.learnHistories;
}

std::int64_t MethodResult::LearningHistories() const {
  std::int64_t total = 0;
  for (const LearningRun& run : learning) total += run.histories;
  return total;
}

double MethodResult::LearningCpuSeconds() const {
  double total = 0.0;
  for (const LearningRun& run : learning) total += run.cpuSeconds;
  return total;
}

MethodResult RunMethod(const Problem& problem,
                       const BiasingParameters& parameters, Method method,
                       std::int64_t histories, std::uint32_t seed,
                       const Progress& progress, const GivenBiasing& given) {
  CLHEP::MTwistEngine engine(MethodSeed(seed, method));
  EngineScope scope(engine);

  const SlabGeometry geometry(problem.layers);
  std::vector<LearningRun> learning;
  std::int64_t learnt = 0;
  std::unique_ptr<Biasing> biasing;
  if (method == Method::kGenerated) {
    LearntWindows windows =
        LearnWindows(problem, parameters, geometry, progress);
    learning = std::move(windows.runs);
    learnt = parameters.learnIterations * parameters.learnHistories;
    biasing =
        MakeWeightWindowBiasing(geometry, parameters, std::move(windows.store));
  }
  const std::clock_t start = std::clock();
  if (!biasing) biasing = MakeBiasing(method, geometry, parameters, given);
  Transport transport(problem, *biasing, parameters, geometry);
  Tally tally(problem.layers);
  transport.RunHistories(tally, histories, learnt, progress);
  const std::clock_t stop = std::clock();

  MethodResult result;
  result.method = method;
  result.histories = histories;
  result.transmission = tally.Transmission().Result(histories);
  result.reflection = tally.Reflection().Result(histories);
  result.absorption = tally.Absorption().Result(histories);
  result.balance = tally.Balance();
  result.decisions = transport.Decisions();
  result.cappedDecisions = transport.Limit().GetCappedDecisions();
  result.refusedDecisions = transport.Limit().GetRefusedDecisions();
  result.historiesAtBudget = transport.Limit().GetHistoriesAtBudget();
  result.transmittingHistories = tally.Transmission().Scoring();
  for (const Accumulator& boundary : tally.Forward()) {
    result.forward.push_back(boundary.Result(histories));
  }
  result.cpuSeconds = static_cast<double>(stop - start) / CLOCKS_PER_SEC;
  result.trackedPerHistory = histories > 0
                                 ? static_cast<double>(tally.Tracked()) /
                                       static_cast<double>(histories)
                                 : 0.0;
  result.lowerWeights = biasing->LayerLowerWeights();
  result.learning = std::move(learning);
  std::ostringstream file;
  biasing->WriteFile(file);
  if (!file) {
    throw std::runtime_error(std::string("the ") + MethodName(method) +
                             " method's biasing file was refused");
  }
  result.biasingFile = file.str();
  return result;
}

}  // namespace slabshield
