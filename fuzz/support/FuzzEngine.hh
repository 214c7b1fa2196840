#ifndef QNFUZZ_FUZZENGINE_HH
#define QNFUZZ_FUZZENGINE_HH

#include <CLHEP/Random/RandomEngine.h>

#include <cstddef>
#include <string>

namespace qnfuzz {

class FuzzInput;

// A CLHEP engine whose deviates are read off the fuzzer's input, each
// strictly inside (0, 1). It counts the draws and keeps the last deviate, so
// that a target can tell what a decision must have been.
class FuzzEngine : public CLHEP::HepRandomEngine {
 public:
  FuzzEngine() = default;

  // Draws read from `input` from now on; no input gives 0.5 every time.
  void Feed(FuzzInput* input) { fInput = input; }
  // Forgets the draws counted so far.
  void ResetDraws() { fDraws = 0; }
  std::size_t Draws() const { return fDraws; }
  double LastDeviate() const { return fLast; }

  double flat() override;
  void flatArray(const int size, double* vect) override;
  void setSeed(long seed, int) override;
  void setSeeds(const long* seeds, int) override;
  void saveStatus(const char filename[]) const override;
  void restoreStatus(const char filename[]) override;
  void showStatus() const override;
  std::string name() const override;

 private:
  FuzzInput* fInput = nullptr;
  std::size_t fDraws = 0;
  double fLast = 0.5;
};

// The engine installed as CLHEP's process-wide engine, once per process.
FuzzEngine& InstalledFuzzEngine();

}  // namespace qnfuzz

#endif
