#ifndef VOIDBENCH_GAUSSLEGENDRE_HH
#define VOIDBENCH_GAUSSLEGENDRE_HH

#include <vector>

namespace voidbench {

// The nodes and weights of the n-point Gauss-Legendre rule on [-1, 1].
struct GaussLegendre {
  explicit GaussLegendre(int n);
  std::vector<double> nodes;
  std::vector<double> weights;
};

// The composite rule on [a, b]: `panels` equal panels, the n-point rule on
// each; calls f(x) and sums its weighted values.
template <class F>
double Integrate(const GaussLegendre& rule, int panels, double a, double b,
                 F&& f) {
  const double width = (b - a) / panels;
  double sum = 0.0;
  for (int p = 0; p < panels; ++p) {
    const double mid = a + (p + 0.5) * width;
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
      sum += rule.weights[i] * f(mid + 0.5 * width * rule.nodes[i]);
    }
  }
  return 0.5 * width * sum;
}

}  // namespace voidbench

#endif
