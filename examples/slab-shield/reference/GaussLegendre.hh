#ifndef SLABSHIELD_GAUSSLEGENDRE_HH
#define SLABSHIELD_GAUSSLEGENDRE_HH

#include <vector>

namespace slabshield {

// A quadrature rule on [0, 1]: nodes in increasing order, their weights.
struct QuadratureRule {
  std::vector<double> nodes;
  std::vector<double> weights;
};

// The n-point Gauss-Legendre rule on [0, 1]: weights summing to 1, exact for
// polynomials of degree up to 2n - 1. Requires n >= 1.
QuadratureRule GaussLegendre(int n);

// The n-point rule on each of a set of panels that halve in width towards
// both ends of [0, 1]: `low` panels in [0, 1/2], the one at 0 as wide as
// its neighbour, and `high` panels in [1/2, 1] likewise. Integrands with a
// scale of their own near an end get nodes there. Requires n, low and
// high >= 1.
QuadratureRule GradedGaussLegendre(int n, int low, int high);

}  // namespace slabshield

#endif
