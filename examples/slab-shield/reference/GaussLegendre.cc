#include "GaussLegendre.hh"

#include <cmath>
#include <cstddef>
#include <utility>

namespace slabshield {

namespace {

// P_n(x) and P_n'(x), by the three-term recurrence; |x| < 1.
std::pair<double, double> Legendre(int n, double x) {
  double p = 1.0;
  double previous = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double next = ((2.0 * k - 1.0) * x * p - (k - 1.0) * previous) / k;
    previous = p;
    p = next;
  }
  return {p, n * (x * p - previous) / (x * x - 1.0)};
}

}  // namespace

QuadratureRule GaussLegendre(int n) {
  const double pi = std::acos(-1.0);
  QuadratureRule rule;
  rule.nodes.resize(n);
  rule.weights.resize(n);
  // The roots of P_n on [-1, 1] by Newton's method from Tricomi's estimates,
  // in pairs symmetric about 0, the largest first.
  for (int i = 0; i < (n + 1) / 2; ++i) {
    double x = std::cos(pi * (i + 0.75) / (n + 0.5));
    for (int iteration = 0; iteration < 100; ++iteration) {
      const auto [p, derivative] = Legendre(n, x);
      const double step = p / derivative;
      x -= step;
      if (std::fabs(step) <= 1e-16) break;
    }
    const double derivative = Legendre(n, x).second;
    const double weight = 1.0 / ((1.0 - x * x) * derivative * derivative);
    // Mapped from [-1, 1] onto [0, 1]: t = (1 +- x) / 2, weights halved.
    rule.nodes[n - 1 - i] = 0.5 * (1.0 + x);
    rule.weights[n - 1 - i] = weight;
    rule.nodes[i] = 0.5 * (1.0 - x);
    rule.weights[i] = weight;
  }
  return rule;
}

QuadratureRule GradedGaussLegendre(int n, int low, int high) {
  const QuadratureRule unit = GaussLegendre(n);
  // Panel edges: 0, 2^-low, ..., 1/4, 1/2, 1 - 1/4, ..., 1 - 2^-high, 1.
  std::vector<double> edges{0.0};
  for (int k = low; k >= 1; --k) edges.push_back(std::ldexp(1.0, -k));
  for (int k = 2; k <= high; ++k) edges.push_back(1.0 - std::ldexp(1.0, -k));
  edges.push_back(1.0);
  QuadratureRule rule;
  for (std::size_t panel = 0; panel + 1 < edges.size(); ++panel) {
    const double width = edges[panel + 1] - edges[panel];
    for (int i = 0; i < n; ++i) {
      rule.nodes.push_back(edges[panel] + width * unit.nodes[i]);
      rule.weights.push_back(width * unit.weights[i]);
    }
  }
  return rule;
}

}  // namespace slabshield
