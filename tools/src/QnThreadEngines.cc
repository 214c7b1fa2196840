/*
 * Puts a forwarding engine in place as CLHEP's engine for this object's lifetime. The destructor
 * body restores the engine found at construction before the forwarder member is destroyed, so
 * CLHEP is not left pointing at it.
 */
#include "QnThreadEngines.hh"

#include <CLHEP/Random/Random.h>

#include "ThreadForwardingEngine.hh"

QnThreadEngines::QnThreadEngines()
    : fForwarder(std::make_unique<ThreadForwardingEngine>()),
      fPrevious(CLHEP::HepRandom::getTheEngine()) {
  CLHEP::HepRandom::setTheEngine(fForwarder.get());
}

QnThreadEngines::~QnThreadEngines() {
  CLHEP::HepRandom::setTheEngine(fPrevious);
}

void QnThreadEngines::SetThreadEngine(CLHEP::HepRandomEngine* engine) {
  ThreadForwardingEngine::SetThreadEngine(engine);
}

CLHEP::HepRandomEngine* QnThreadEngines::GetThreadEngine() {
  return ThreadForwardingEngine::GetThreadEngine();
}
