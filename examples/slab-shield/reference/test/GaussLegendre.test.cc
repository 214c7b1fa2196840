#include "GaussLegendre.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace slabshield {
namespace {

double Integrate(const QuadratureRule& rule, double (*f)(double)) {
  double sum = 0.0;
  for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
    sum += rule.weights[i] * f(rule.nodes[i]);
  }
  return sum;
}

// Nodes inside (0, 1) in increasing order, positive weights summing to 1,
// and every monomial t^k of degree below 2n integrated exactly (1 / (k + 1))
// on each panel, hence on [0, 1].
void ExpectGaussRule(const QuadratureRule& rule, int n, std::size_t size) {
  ASSERT_EQ(rule.nodes.size(), size);
  ASSERT_EQ(rule.weights.size(), size);
  double total = 0.0;
  for (std::size_t i = 0; i < size; ++i) {
    EXPECT_GT(rule.nodes[i], 0.0);
    EXPECT_LT(rule.nodes[i], 1.0);
    if (i > 0) {
      EXPECT_LT(rule.nodes[i - 1], rule.nodes[i]);
    }
    EXPECT_GT(rule.weights[i], 0.0);
    total += rule.weights[i];
  }
  EXPECT_NEAR(total, 1.0, 1e-14);
  for (int k = 0; k < 2 * n; ++k) {
    double sum = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      sum += rule.weights[i] * std::pow(rule.nodes[i], k);
    }
    EXPECT_NEAR(sum, 1.0 / (k + 1), 1e-14) << "t^" << k;
  }
}

TEST(GaussLegendre, ExactForPolynomialsOfDegreeBelowTwiceTheOrder) {
  for (int n : {1, 2, 3, 4, 7, 8, 16, 33}) {
    SCOPED_TRACE(testing::Message() << n << " points");
    const QuadratureRule rule = GaussLegendre(n);
    ExpectGaussRule(rule, n, static_cast<std::size_t>(n));
    // One degree more misses by Gauss's error term for t^2n on [0, 1],
    // (n!)^4 / ((2n + 1) ((2n)!)^2), where it shows in double precision.
    if (n <= 8) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) {
        sum += rule.weights[i] * std::pow(rule.nodes[i], 2 * n);
      }
      const double factorial = std::tgamma(n + 1.0);
      const double doubled = std::tgamma(2.0 * n + 1.0);
      const double error =
          std::pow(factorial, 4) / ((2 * n + 1) * doubled * doubled);
      EXPECT_NEAR((1.0 / (2 * n + 1) - sum) / error, 1.0, 1e-5);
    }
    // Symmetric about 1/2.
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(rule.nodes[i] + rule.nodes[n - 1 - i], 1.0, 1e-15);
      EXPECT_NEAR(rule.weights[i], rule.weights[n - 1 - i], 1e-15);
    }
  }
}

TEST(GaussLegendre, GradedRuleKeepsTheOrderOnEveryPanel) {
  struct Case {
    int n, low, high;
  };
  for (const Case& test : {Case{1, 1, 1}, Case{4, 3, 1}, Case{8, 8, 4},
                           Case{5, 1, 6}, Case{8, 30, 12}}) {
    SCOPED_TRACE(testing::Message() << test.n << " points, " << test.low
                                    << " + " << test.high << " panels");
    ExpectGaussRule(GradedGaussLegendre(test.n, test.low, test.high), test.n,
                    static_cast<std::size_t>(test.n * (test.low + test.high)));
  }
}

TEST(GaussLegendre, GradedRuleResolvesScalesAtBothEnds) {
  // sqrt(t) and sqrt(1 - t) have no derivative at the ends: 384 points of
  // one rule miss their integral, 2/3, by more than 1e-9; as many of the
  // graded rule, with panels down to 2^-24, by less than 1e-13.
  auto root = [](double t) { return std::sqrt(t); };
  auto mirrored = [](double t) { return std::sqrt(1.0 - t); };
  const QuadratureRule plain = GaussLegendre(384);
  EXPECT_GT(std::fabs(Integrate(plain, root) - 2.0 / 3.0), 1e-9);
  EXPECT_GT(std::fabs(Integrate(plain, mirrored) - 2.0 / 3.0), 1e-9);
  const QuadratureRule graded = GradedGaussLegendre(8, 24, 24);
  ASSERT_EQ(graded.nodes.size(), 384u);
  EXPECT_NEAR(Integrate(graded, root), 2.0 / 3.0, 1e-13);
  EXPECT_NEAR(Integrate(graded, mirrored), 2.0 / 3.0, 1e-13);
}

}  // namespace
}  // namespace slabshield
