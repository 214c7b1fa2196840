#ifndef QNFUZZ_FUZZINPUT_HH
#define QNFUZZ_FUZZINPUT_HH

#include <cstddef>
#include <cstdint>

namespace qnfuzz {

// Reads typed values off a fuzzer's input, front to back. Past the end every
// byte reads as zero, so any input decodes to a whole sequence of values.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size);

  bool Empty() const { return fSize == 0; }

  std::uint8_t Byte();
  bool Bool() { return (Byte() & 1) != 0; }
  // A number in [0, bound), from one byte; bound is at most 256.
  std::size_t Below(std::size_t bound) { return Byte() % bound; }
  std::uint32_t Uint32();
  std::uint64_t Uint64();

  // Any double: one of the values that sit on the edges of the arithmetic
  // (zeros, infinities, NaNs, subnormals, the extremes, the split-count
  // limit), a small whole number, a ratio of two small numbers, or an
  // arbitrary bit pattern.
  double Double();
  // Any int: mostly small values, so that cells repeat, and the extremes or
  // an arbitrary 32-bit pattern.
  int Int();
  // A deviate strictly inside (0, 1): one of a few exact fractions (the ties
  // of the random tests), its neighbours, or 53 random bits.
  double Deviate();

 private:
  const std::uint8_t* fData;
  std::size_t fSize;
};

}  // namespace qnfuzz

#endif
