/*
 * Builds the rule by finding each root of the Legendre polynomial with Newton's method and
 * deriving its weight from the slope there.
 */
#include "GaussLegendre.hh"

#include <cmath>

namespace voidbench {

namespace {

// P_n(x) by the three-term recurrence, and its derivative.
double Legendre(int n, double x, double& derivative) {
  double p0 = 1.0;
  double p1 = x;
  for (int k = 2; k <= n; ++k) {
    const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
    p0 = p1;
    p1 = p2;
  }
  // Divides by zero at x = 1 or -1, but the roots lie strictly between.
  derivative = n * (x * p1 - p0) / (x * x - 1.0);
  return p1;
}

}  // namespace

GaussLegendre::GaussLegendre(int n)
    : nodes(static_cast<std::size_t>(n)), weights(static_cast<std::size_t>(n)) {
  const double pi = std::acos(-1.0);
  for (int i = 0; i < n; ++i) {
    // Newton's iteration on P_n from Tricomi's first guess.
    double x = std::cos(pi * (i + 0.75) / (n + 0.5));
    double derivative = 1.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      const double step = Legendre(n, x, derivative) / derivative;
      x -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    // The loop's derivative belongs to the point before the last step, so it is taken again at the
    // final x for the weight.
    Legendre(n, x, derivative);
    nodes[static_cast<std::size_t>(i)] = x;
    weights[static_cast<std::size_t>(i)] =
        2.0 / ((1.0 - x * x) * derivative * derivative);
  }
}

}  // namespace voidbench
