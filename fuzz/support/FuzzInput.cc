/*
 * Turns the fuzzer's bytes into numbers, with a selector byte that steers Double(), Int() and
 * Deviate() towards edge cases or raw bits. All of them draw through Byte(), which moves the one
 * read position forward, so the order of calls decides what each value becomes. Once the bytes run
 * out, Byte() gives 0 and decoding goes on: Double() then yields 0.0, Int() -3 and Deviate() 0.5.
 */
#include "FuzzInput.hh"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace qnfuzz {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Held as a double so that the table can add 1.0 without overflow and subtract 0.5 without losing
// the fraction.
constexpr double kMaxInt = std::numeric_limits<int>::max();

const double kEdgeDoubles[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    0.25,
    4.0,
    kInf,
    -kInf,
    kNaN,
    -kNaN,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::epsilon(),
    1e-300,
    1e300,
    std::nextafter(1.0, 0.0),
    std::nextafter(1.0, 2.0),
    std::nextafter(0.25, 0.0),
    std::nextafter(4.0, 5.0),
    kMaxInt,
    kMaxInt - 0.5,
    kMaxInt + 1.0,
    1.0 / kMaxInt,
    1.0 / (kMaxInt - 1.0),
    1.0 / (kMaxInt + 1.0),
    4.66e-10,
    1.0 / 3.0,
    2.5,
};
constexpr std::size_t kEdgeCount = sizeof(kEdgeDoubles) / sizeof(double);

const int kEdgeInts[] = {0, 1, -1, 2, INT_MIN, INT_MAX, INT_MIN + 1};
constexpr std::size_t kEdgeIntCount = sizeof(kEdgeInts) / sizeof(int);

constexpr double kTwoToMinus53 = 0x1p-53;

// The ties of both algorithms' random tests for simple ratios.
const double kExactDeviates[] = {0.5,   0.25,  0.75,   0.125,   0.375,
                                 0.625, 0.875, 0.0625, 0x1p-53, 1.0 - 0x1p-53};
constexpr std::size_t kExactDeviateCount =
    sizeof(kExactDeviates) / sizeof(double);

}  // namespace

FuzzInput::FuzzInput(const std::uint8_t* data, std::size_t size)
    : fData(data), fSize(size) {}

std::uint8_t FuzzInput::Byte() {
  if (fSize == 0) return 0;
  --fSize;
  return *fData++;
}

std::uint32_t FuzzInput::Uint32() {
  std::uint32_t value = 0;
  // The first byte is the highest; with only 0x01 left, the value is 0x01000000.
  for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
  return value;
}

std::uint64_t FuzzInput::Uint64() {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | Byte();
  return value;
}

double FuzzInput::Double() {
  const std::uint8_t selector = Byte();
  if (selector < kEdgeCount) return kEdgeDoubles[selector];
  if (selector < 96) return selector - kEdgeCount + 1.0;  // 1 .. 64
  if (selector < 160) {
    // Adding 1 keeps both parts in 1 to 256, so the denominator is never zero. Selector 97
    // followed by bytes 0 and 2 gives -1/3.
    const double numerator = Byte() + 1.0;
    const double denominator = Byte() + 1.0;
    return (selector & 1 ? -numerator : numerator) / denominator;
  }
  const std::uint64_t bits = Uint64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int FuzzInput::Int() {
  const std::uint8_t selector = Byte();
  if (selector < 0xC0) return static_cast<int>(selector % 8) - 3;  // -3 .. 4
  if (selector < 0xC0 + kEdgeIntCount) return kEdgeInts[selector - 0xC0];
  const std::uint32_t bits = Uint32();
  int value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double FuzzInput::Deviate() {
  const std::uint8_t selector = Byte();
  // Three selectors share each exact value: 3 gives 0.25, 4 the double just below it and 5 the one
  // just above.
  if (selector < 3 * kExactDeviateCount) {
    const double exact = kExactDeviates[selector / 3];
    switch (selector % 3) {
      case 0:
        return exact;
      case 1:
        return std::nextafter(exact, 0.0);
      default:
        // The double above 1 - 2^-53 is 1.0, which a deviate must not reach, so that value stays
        // as it is.
        return std::nextafter(exact, 1.0) < 1.0 ? std::nextafter(exact, 1.0)
                                                : exact;
    }
  }
  // 53 bits k give k * 2^-53 in [0, 1); k = 0 is moved inside.
  const std::uint64_t k = Uint64() >> 11;
  return k == 0 ? 0x1p-54 : static_cast<double>(k) * kTwoToMinus53;
}

}  // namespace qnfuzz
