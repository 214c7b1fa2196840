/*
 * Turns sums of scores and squared scores into a mean with its standard error, and merges or
 * serializes those sums.
 */
#include "Accumulator.hh"

#include <cmath>
#include <limits>

#include "Bytes.hh"

namespace qnexample {

// Scores 1 and 3 in two histories give mean 2, variance (10 - 4 * 2) / 1 = 2 and sigma sqrt(2 / 2)
// = 1. A single history has no spread, so sigma is NaN.
Estimate Accumulator::Result(std::int64_t histories) const {
  Estimate estimate;
  if (histories <= 0) {
    estimate.sigma = std::numeric_limits<double>::quiet_NaN();
    return estimate;
  }
  const double n = static_cast<double>(histories);
  estimate.mean = fSum / n;
  if (histories < 2) {
    estimate.sigma = std::numeric_limits<double>::quiet_NaN();
    return estimate;
  }
  // Sample variance of one history's score; rounding can leave it a hair
  // below zero when every history scores alike.
  const double variance = (fSumSquares - fSum * estimate.mean) / (n - 1.0);
  estimate.sigma = variance > 0.0 ? std::sqrt(variance / n) : 0.0;
  return estimate;
}

void Accumulator::Merge(const Accumulator& other) {
  fSum += other.fSum;
  fSumSquares += other.fSumSquares;
  fScoring += other.fScoring;
}

void Accumulator::Write(ByteWriter& out) const {
  out.Put(fSum);
  out.Put(fSumSquares);
  out.Put(fScoring);
}

// Must read in the order and types that Write puts.
void Accumulator::Read(ByteReader& in) {
  fSum = in.Get<double>();
  fSumSquares = in.Get<double>();
  fScoring = in.Get<std::int64_t>();
}

}  // namespace qnexample
