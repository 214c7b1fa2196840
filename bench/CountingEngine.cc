#include "CountingEngine.hh"

#include <CLHEP/Random/Random.h>

namespace qnbench {

CountingEngine::CountingEngine(CLHEP::HepRandomEngine& engine)
    : fEngine(engine) {}

double CountingEngine::flat() {
  ++fDraws;
  return fEngine.flat();
}

void CountingEngine::flatArray(const int size, double* vect) {
  fDraws += static_cast<std::size_t>(size);
  fEngine.flatArray(size, vect);
}

void CountingEngine::setSeed(long seed, int lux) { fEngine.setSeed(seed, lux); }

void CountingEngine::setSeeds(const long* seeds, int lux) {
  fEngine.setSeeds(seeds, lux);
}

void CountingEngine::saveStatus(const char filename[]) const {
  fEngine.saveStatus(filename);
}

void CountingEngine::restoreStatus(const char filename[]) {
  fEngine.restoreStatus(filename);
}

void CountingEngine::showStatus() const { fEngine.showStatus(); }

std::string CountingEngine::name() const { return fEngine.name(); }

CountingScope::CountingScope()
    : fPrevious(CLHEP::HepRandom::getTheEngine()), fCounting(*fPrevious) {
  CLHEP::HepRandom::setTheEngine(&fCounting);
}

CountingScope::~CountingScope() { CLHEP::HepRandom::setTheEngine(fPrevious); }

}  // namespace qnbench
