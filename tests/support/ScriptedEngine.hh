#ifndef QNTEST_SCRIPTEDENGINE_HH
#define QNTEST_SCRIPTEDENGINE_HH

#include <CLHEP/Random/RandomEngine.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace qntest {

// A CLHEP engine that hands out queued deviates and counts the draws. A draw
// from an empty queue goes to the fed source when there is one (a fuzz
// target's input), else to the fallback engine when there is one (a real
// engine whose draws are only to be counted, as a benchmark counts them);
// without either it fails the running test and returns 0.5.
class ScriptedEngine : public CLHEP::HepRandomEngine {
 public:
  ScriptedEngine() = default;
  explicit ScriptedEngine(std::initializer_list<double> deviates);
  // Every draw past the queue is `fallback`'s, and so are the seeds and
  // the status.
  explicit ScriptedEngine(CLHEP::HepRandomEngine& fallback);

  void Queue(std::initializer_list<double> deviates);
  void Queue(double deviate);
  // Draws past the queue come from `source` from now on; none: as before.
  void Feed(std::function<double()> source) { fSource = std::move(source); }
  std::size_t Draws() const { return fDraws; }
  // Forgets the draws counted so far.
  void ResetDraws() { fDraws = 0; }
  // The deviate the last draw gave (0.5 before any).
  double LastDeviate() const { return fLast; }
  std::size_t Pending() const { return fQueue.size(); }

  double flat() override;
  void flatArray(const int size, double* vect) override;
  void setSeed(long seed, int) override;
  void setSeeds(const long* seeds, int) override;
  void saveStatus(const char filename[]) const override;
  void restoreStatus(const char filename[]) override;
  void showStatus() const override;
  std::string name() const override;

 private:
  std::deque<double> fQueue;
  std::size_t fDraws = 0;
  double fLast = 0.5;
  std::function<double()> fSource;
  CLHEP::HepRandomEngine* fFallback = nullptr;
};

// Installs an engine as CLHEP's process-wide engine for its own lifetime and
// puts the previous one back afterwards.
class EngineScope {
 public:
  explicit EngineScope(CLHEP::HepRandomEngine& engine);
  ~EngineScope();
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  CLHEP::HepRandomEngine* fPrevious;
};

}  // namespace qntest

#endif
