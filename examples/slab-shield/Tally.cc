#include "Tally.hh"

#include <cmath>
#include <limits>

namespace slabshield {

double Estimate::RelativeError() const {
  if (mean == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return sigma / std::fabs(mean);
}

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

Tally::Tally(int layers)
    : fCrossed(static_cast<std::size_t>(layers) + 1, 0.0),
      fIsCrossed(static_cast<std::size_t>(layers) + 1, 0),
      fForward(static_cast<std::size_t>(layers) + 1) {
  fCrossedBoundaries.reserve(static_cast<std::size_t>(layers) + 1);
}

void Tally::CrossForward(int boundary, double w) {
  if (!fIsCrossed[boundary]) {
    fIsCrossed[boundary] = 1;
    fCrossedBoundaries.push_back(boundary);
  }
  fCrossed[boundary] += w;
}

void Tally::EndHistory() {
  ++fHistories;
  fTransmission.Add(fTransmitted);
  fReflection.Add(fReflected);
  fAbsorption.Add(fAbsorbed);
  fBalance.Record(fSource, {1, fTransmitted + fReflected + fAbsorbed});
  fSource = 0.0;
  fTransmitted = 0.0;
  fReflected = 0.0;
  fAbsorbed = 0.0;
  for (int boundary : fCrossedBoundaries) {
    fForward[boundary].Add(fCrossed[boundary]);
    fCrossed[boundary] = 0.0;
    fIsCrossed[boundary] = 0;
  }
  fCrossedBoundaries.clear();
}

}  // namespace slabshield
