#ifndef QNEXAMPLE_ESTIMATE_HH
#define QNEXAMPLE_ESTIMATE_HH

namespace qnexample {

// The mean of per-history scores and the standard deviation of that mean.
struct Estimate {
  double mean = 0.0;
  // NaN with fewer than two histories.
  double sigma = 0.0;

  // sigma / |mean|; NaN when the mean is zero.
  double RelativeError() const;
};

}  // namespace qnexample

#endif
