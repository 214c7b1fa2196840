/*
 * Updates running means and squared deviations one decision at a time, without storing the
 * decisions.
 */
#include "DecisionTally.hh"

#include <cmath>

namespace qntest {

void DecisionTally::Add(const QnNsplit_Weight& nw) {
  // Must come first: Moments::Add divides by the count including the new value.
  ++fCount;
  fCopies.Add(nw.fN, fCount);
  fWeight.Add(nw.fN * nw.fW, fCount);
}

void DecisionTally::Moments::Add(double x, long count) {
  const double delta = x - mean;
  mean += delta / static_cast<double>(count);
  // Uses the old and the new mean: after 1, adding 3 gives 2 * (3 - 2) = 2.
  squares += delta * (x - mean);
}

double DecisionTally::Moments::Error(long count) const {
  if (count < 2) return 0;
  const double n = static_cast<double>(count);
  return std::sqrt(squares / (n - 1) / n);
}

}  // namespace qntest
