#ifndef QNBENCH_COUNTINGENGINE_HH
#define QNBENCH_COUNTINGENGINE_HH

#include <CLHEP/Random/RandomEngine.h>

#include <cstddef>

#include "support/ScriptedEngine.hh"

namespace qnbench {

// Installs, for its lifetime, the test support's scripted engine with no
// queue over the process-wide engine: every draw goes on to that engine and
// is counted.
class CountingScope {
 public:
  CountingScope();
  ~CountingScope();
  CountingScope(const CountingScope&) = delete;
  CountingScope& operator=(const CountingScope&) = delete;

  std::size_t Draws() const { return fCounting.Draws(); }

 private:
  CLHEP::HepRandomEngine* fPrevious;
  qntest::ScriptedEngine fCounting;
};

// The mean number of deviates drawn from CLHEP's process-wide engine by one
// call of `call`, over `calls` calls made outside any timed region.
template <class Call>
double DrawsPerCall(Call&& call, int calls = 1000) {
  const CountingScope scope;
  for (int i = 0; i < calls; ++i) call();
  return static_cast<double>(scope.Draws()) / calls;
}

}  // namespace qnbench

#endif
