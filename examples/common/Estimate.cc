/*
 * Computes the relative error, kept non-negative for a negative mean by fabs.
 */
#include "Estimate.hh"

#include <cmath>
#include <limits>

namespace qnexample {

double Estimate::RelativeError() const {
  if (mean == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return sigma / std::fabs(mean);
}

}  // namespace qnexample
