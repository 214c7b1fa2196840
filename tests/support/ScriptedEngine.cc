#include "ScriptedEngine.hh"

#include <CLHEP/Random/Random.h>
#include <gtest/gtest.h>

namespace qntest {

ScriptedEngine::ScriptedEngine(std::initializer_list<double> deviates)
    : fQueue(deviates) {}

void ScriptedEngine::Queue(std::initializer_list<double> deviates) {
  fQueue.insert(fQueue.end(), deviates);
}

void ScriptedEngine::Queue(double deviate) { fQueue.push_back(deviate); }

double ScriptedEngine::flat() {
  ++fDraws;
  if (fQueue.empty()) {
    ADD_FAILURE() << "unexpected draw number " << fDraws
                  << " from the scripted engine";
    return 0.5;
  }
  const double deviate = fQueue.front();
  fQueue.pop_front();
  return deviate;
}

void ScriptedEngine::flatArray(const int size, double* vect) {
  for (int i = 0; i < size; ++i) vect[i] = flat();
}

void ScriptedEngine::setSeed(long, int) {}
void ScriptedEngine::setSeeds(const long*, int) {}
void ScriptedEngine::saveStatus(const char[]) const {}
void ScriptedEngine::restoreStatus(const char[]) {}
void ScriptedEngine::showStatus() const {}
std::string ScriptedEngine::name() const { return "ScriptedEngine"; }

EngineScope::EngineScope(CLHEP::HepRandomEngine& engine)
    : fPrevious(CLHEP::HepRandom::getTheEngine()) {
  CLHEP::HepRandom::setTheEngine(&engine);
}

EngineScope::~EngineScope() { CLHEP::HepRandom::setTheEngine(fPrevious); }

}  // namespace qntest
