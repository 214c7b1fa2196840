/*
 * Saves CLHEP's current engine before replacing it and puts it back on destruction, so scopes must
 * nest.
 */
#include "CountingEngine.hh"

#include <CLHEP/Random/Random.h>

namespace qnbench {

CountingScope::CountingScope()
    : fPrevious(CLHEP::HepRandom::getTheEngine()), fCounting(*fPrevious) {
  CLHEP::HepRandom::setTheEngine(&fCounting);
}

CountingScope::~CountingScope() { CLHEP::HepRandom::setTheEngine(fPrevious); }

}  // namespace qnbench
