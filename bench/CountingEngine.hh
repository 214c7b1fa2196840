#ifndef QNBENCH_COUNTINGENGINE_HH
#define QNBENCH_COUNTINGENGINE_HH

#include <CLHEP/Random/RandomEngine.h>

#include <cstddef>
#include <string>

namespace qnbench {

// A CLHEP engine that passes every call on to another engine and counts the
// uniform deviates drawn through it.
class CountingEngine : public CLHEP::HepRandomEngine {
 public:
  explicit CountingEngine(CLHEP::HepRandomEngine& engine);

  std::size_t Draws() const { return fDraws; }

  double flat() override;
  void flatArray(const int size, double* vect) override;
  void setSeed(long seed, int lux) override;
  void setSeeds(const long* seeds, int lux) override;
  void saveStatus(const char filename[]) const override;
  void restoreStatus(const char filename[]) override;
  void showStatus() const override;
  std::string name() const override;

 private:
  CLHEP::HepRandomEngine& fEngine;
  std::size_t fDraws = 0;
};

// The mean number of deviates drawn from CLHEP's process-wide engine by one
// call of `call`, over `calls` calls made outside any timed region.
template <class Call>
double DrawsPerCall(Call&& call, int calls = 1000);

// Installs a counting engine over the process-wide one for its lifetime.
class CountingScope {
 public:
  CountingScope();
  ~CountingScope();
  CountingScope(const CountingScope&) = delete;
  CountingScope& operator=(const CountingScope&) = delete;

  std::size_t Draws() const { return fCounting.Draws(); }

 private:
  CLHEP::HepRandomEngine* fPrevious;
  CountingEngine fCounting;
};

template <class Call>
double DrawsPerCall(Call&& call, int calls) {
  const CountingScope scope;
  for (int i = 0; i < calls; ++i) call();
  return static_cast<double>(scope.Draws()) / calls;
}

}  // namespace qnbench

#endif
