// One draw through QnThreadEngines to the thread's QnHistoryEngine against an
// MTwistEngine called directly (a virtual call on the engine). The target:
// no slower. Like with like, the forwarding engine called directly (a
// virtual call on it); and as the library draws, fetching CLHEP's
// process-wide engine first. Beside them: the MTwistEngine as the
// process-wide engine, the history engine called directly, and a new
// history's first draw.
#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>
#include <benchmark/benchmark.h>

#include "Opaque.hh"
#include "QnHistoryEngine.hh"
#include "QnThreadEngines.hh"
#include "Target.hh"

namespace qnbench {

namespace {

constexpr const char* kFloor = "Floor/MTwistEngine/flat";

void MTwistFlat(benchmark::State& state) {
  CLHEP::MTwistEngine engine(12345);
  CLHEP::HepRandomEngine& base = Opaque(engine);
  for (auto _ : state) {
    double u = base.flat();
    benchmark::DoNotOptimize(u);
  }
}

// Installs `engine` as the process-wide engine for one benchmark run.
class ProcessEngine {
 public:
  explicit ProcessEngine(CLHEP::HepRandomEngine& engine)
      : fPrevious(CLHEP::HepRandom::getTheEngine()) {
    CLHEP::HepRandom::setTheEngine(&engine);
  }
  ~ProcessEngine() { CLHEP::HepRandom::setTheEngine(fPrevious); }
  ProcessEngine(const ProcessEngine&) = delete;
  ProcessEngine& operator=(const ProcessEngine&) = delete;

 private:
  CLHEP::HepRandomEngine* fPrevious;
};

void ProcessMTwistFlat(benchmark::State& state) {
  CLHEP::MTwistEngine engine(12345);
  const ProcessEngine installed(Opaque(engine));
  for (auto _ : state) {
    double u = CLHEP::HepRandom::getTheEngine()->flat();
    benchmark::DoNotOptimize(u);
  }
  state.SetLabel(Target{kFloor}.Label());
}

void ThreadEnginesFlat(benchmark::State& state) {
  const QnThreadEngines engines;
  QnHistoryEngine engine(12345, 0);
  QnThreadEngines::SetThreadEngine(&Opaque(engine));
  for (auto _ : state) {
    double u = CLHEP::HepRandom::getTheEngine()->flat();
    benchmark::DoNotOptimize(u);
  }
  QnThreadEngines::SetThreadEngine(nullptr);
  Target target{kFloor};
  target.maxRatio = 1.0;
  state.SetLabel(target.Label());
}

// The forwarding engine fetched once, then called as the floor's engine is.
void ForwarderFlat(benchmark::State& state) {
  const QnThreadEngines engines;
  QnHistoryEngine engine(12345, 0);
  QnThreadEngines::SetThreadEngine(&Opaque(engine));
  CLHEP::HepRandomEngine& forwarder = Opaque(*CLHEP::HepRandom::getTheEngine());
  for (auto _ : state) {
    double u = forwarder.flat();
    benchmark::DoNotOptimize(u);
  }
  QnThreadEngines::SetThreadEngine(nullptr);
  Target target{kFloor};
  target.maxRatio = 1.0;
  state.SetLabel(target.Label());
}

void HistoryEngineFlat(benchmark::State& state) {
  QnHistoryEngine engine(12345, 0);
  CLHEP::HepRandomEngine& base = Opaque(engine);
  for (auto _ : state) {
    double u = base.flat();
    benchmark::DoNotOptimize(u);
  }
  state.SetLabel(Target{kFloor}.Label());
}

// A new history's stream: SetHistory and its first draw.
void HistoryEngineSetHistory(benchmark::State& state) {
  QnHistoryEngine engine;
  QnHistoryEngine& opaque = Opaque(engine);
  std::uint64_t history = 0;
  for (auto _ : state) {
    opaque.SetHistory(12345, ++history);
    double u = opaque.flat();
    benchmark::DoNotOptimize(u);
  }
  state.SetLabel(Target{kFloor}.Label());
}

BENCHMARK(MTwistFlat)->Name(kFloor);
BENCHMARK(ProcessMTwistFlat)->Name("ProcessEngine/MTwistEngine/flat");
BENCHMARK(ThreadEnginesFlat)->Name("ThreadEngines/HistoryEngine/flat");
BENCHMARK(ForwarderFlat)->Name("ThreadEngines/HistoryEngine/flat/direct");
BENCHMARK(HistoryEngineFlat)->Name("HistoryEngine/flat");
BENCHMARK(HistoryEngineSetHistory)->Name("HistoryEngine/SetHistory+flat");

}  // namespace

}  // namespace qnbench
