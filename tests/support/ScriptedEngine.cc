/*
 * Implements an engine whose deviates a test can dictate, and the scope that makes an engine
 * CLHEP's current one. Array draws pass through flat(), so a single place picks the source, counts
 * the draw and remembers the deviate. Seeding and status calls go to the fallback engine and do
 * nothing without one.
 */
#include "ScriptedEngine.hh"

#include <CLHEP/Random/Random.h>
#include <gtest/gtest.h>

namespace qntest {

ScriptedEngine::ScriptedEngine(std::initializer_list<double> deviates)
    : fQueue(deviates) {}

ScriptedEngine::ScriptedEngine(CLHEP::HepRandomEngine& fallback)
    : fFallback(&fallback) {}

void ScriptedEngine::Queue(std::initializer_list<double> deviates) {
  fQueue.insert(fQueue.end(), deviates);
}

void ScriptedEngine::Queue(double deviate) { fQueue.push_back(deviate); }

double ScriptedEngine::flat() {
  ++fDraws;
  // Queued deviates win even when a source or fallback is set, so a test can script the first
  // draws only.
  if (!fQueue.empty()) {
    fLast = fQueue.front();
    fQueue.pop_front();
  } else if (fSource) {
    fLast = fSource();
  } else if (fFallback != nullptr) {
    fLast = fFallback->flat();
  } else {
    // ADD_FAILURE does not stop the test, so the draw still needs a value to return.
    ADD_FAILURE() << "unexpected draw number " << fDraws
                  << " from the scripted engine";
    fLast = 0.5;
  }
  return fLast;
}

void ScriptedEngine::flatArray(const int size, double* vect) {
  for (int i = 0; i < size; ++i) vect[i] = flat();
}

// Leaves the queue, the fed source and the draw count as they are.
void ScriptedEngine::setSeed(long seed, int lux) {
  if (fFallback != nullptr) fFallback->setSeed(seed, lux);
}

void ScriptedEngine::setSeeds(const long* seeds, int lux) {
  if (fFallback != nullptr) fFallback->setSeeds(seeds, lux);
}

void ScriptedEngine::saveStatus(const char filename[]) const {
  if (fFallback != nullptr) fFallback->saveStatus(filename);
}

void ScriptedEngine::restoreStatus(const char filename[]) {
  if (fFallback != nullptr) fFallback->restoreStatus(filename);
}

void ScriptedEngine::showStatus() const {
  if (fFallback != nullptr) fFallback->showStatus();
}

std::string ScriptedEngine::name() const {
  return fFallback != nullptr ? fFallback->name() : "ScriptedEngine";
}

// Reads the current engine before replacing it. The scope does not own the engine, which must
// outlive it, and nested scopes must end in reverse order.
EngineScope::EngineScope(CLHEP::HepRandomEngine& engine)
    : fPrevious(CLHEP::HepRandom::getTheEngine()) {
  CLHEP::HepRandom::setTheEngine(&engine);
}

EngineScope::~EngineScope() { CLHEP::HepRandom::setTheEngine(fPrevious); }

}  // namespace qntest
