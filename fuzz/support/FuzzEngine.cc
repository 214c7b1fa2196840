#include "FuzzEngine.hh"

#include <CLHEP/Random/Random.h>

#include "FuzzInput.hh"

namespace qnfuzz {

double FuzzEngine::flat() {
  ++fDraws;
  fLast = fInput != nullptr ? fInput->Deviate() : 0.5;
  return fLast;
}

void FuzzEngine::flatArray(const int size, double* vect) {
  for (int i = 0; i < size; ++i) vect[i] = flat();
}

void FuzzEngine::setSeed(long, int) {}
void FuzzEngine::setSeeds(const long*, int) {}
void FuzzEngine::saveStatus(const char[]) const {}
void FuzzEngine::restoreStatus(const char[]) {}
void FuzzEngine::showStatus() const {}
std::string FuzzEngine::name() const { return "FuzzEngine"; }

FuzzEngine& InstalledFuzzEngine() {
  static FuzzEngine engine;
  static const bool installed = [] {
    CLHEP::HepRandom::setTheEngine(&engine);
    return true;
  }();
  static_cast<void>(installed);
  return engine;
}

}  // namespace qnfuzz
