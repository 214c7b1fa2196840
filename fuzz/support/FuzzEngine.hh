#ifndef QNFUZZ_FUZZENGINE_HH
#define QNFUZZ_FUZZENGINE_HH

#include "support/ScriptedEngine.hh"

namespace qnfuzz {

// CLHEP's process-wide engine in a fuzz target, installed once per process:
// the test support's scripted engine, which a target feeds off its input
// (`Feed([&input] { return input.Deviate(); })`) and unfeeds when done.
qntest::ScriptedEngine& InstalledFuzzEngine();

}  // namespace qnfuzz

#endif
