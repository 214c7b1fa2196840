/*
 * Builds the engine on first use; being static, it outlives the call that gives CLHEP its address.
 */
#include "FuzzEngine.hh"

#include <CLHEP/Random/Random.h>

namespace qnfuzz {

qntest::ScriptedEngine& InstalledFuzzEngine() {
  static qntest::ScriptedEngine engine;
  static const bool installed = [] {
    CLHEP::HepRandom::setTheEngine(&engine);
    return true;
  }();
  static_cast<void>(installed);
  return engine;
}

}  // namespace qnfuzz
