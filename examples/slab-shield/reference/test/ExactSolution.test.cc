/*
 * Checks the closed-form rod currents against a numerical integration of the two-stream equations,
 * and then against boundary values, limiting cases and particle balance. IntegrateBack supplies
 * the reference, scaled so that the forward current is 1 at the back face, and the tests divide by
 * its front-face value to get a unit incident current. The later tests cover the attenuation
 * constant in both models and Exact, which gathers the same formulas into values at layer
 * boundaries and along a curve, and gives no result for a scattering 3D slab.
 */
#include "ExactSolution.hh"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace slabshield {
namespace {

// The two-stream equations psi+' = -a psi+ + b psi-, psi-' = a psi- - b psi+
// (a = 1 - c/2, b = c/2), integrated by fourth-order Runge-Kutta from the
// back face, where psi = (1, 0), to depth x. Linear, so psi / psi+(0) is
// the solution for a unit incident current.
std::array<double, 2> IntegrateBack(double length, double c, double x,
                                    int steps) {
  const double a = 1.0 - 0.5 * c;
  const double b = 0.5 * c;
  auto slope = [&](const std::array<double, 2>& psi) {
    return std::array<double, 2>{-a * psi[0] + b * psi[1],
                                 a * psi[1] - b * psi[0]};
  };
  std::array<double, 2> psi{1.0, 0.0};
  // The step is negative because the march runs from the back face towards the front. Only at the
  // back are both currents known up to a common factor; at the front psi- is part of the answer.
  // For x = length the step is zero and psi stays (1, 0).
  const double h = -(length - x) / steps;
  for (int i = 0; i < steps; ++i) {
    const auto k1 = slope(psi);
    const auto k2 = slope({psi[0] + 0.5 * h * k1[0], psi[1] + 0.5 * h * k1[1]});
    const auto k3 = slope({psi[0] + 0.5 * h * k2[0], psi[1] + 0.5 * h * k2[1]});
    const auto k4 = slope({psi[0] + h * k3[0], psi[1] + h * k3[1]});
    for (int j = 0; j < 2; ++j) {
      // All four slopes are taken before psi changes, so both components advance from the same
      // state.
      psi[j] += h / 6.0 * (k1[j] + 2.0 * k2[j] + 2.0 * k3[j] + k4[j]);
    }
  }
  return psi;
}

struct Case {
  double length;
  double c;
};

// The list includes both ends of the scattering range, c = 0 and c = 1, and thick slabs whose
// transmission is tiny.
const Case kCases[] = {{0.5, 0.0},  {1.0, 0.3},  {3.0, 0.5}, {5.0, 0.9},
                       {15.0, 0.5}, {8.0, 0.99}, {2.0, 1.0}, {20.0, 0.1}};

TEST(RodSolution, TransmissionAndReflectionMatchTheIntegratedEquations) {
  for (const Case& test : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "L = " << test.length << ", c = " << test.c);
    const auto front = IntegrateBack(test.length, test.c, 0.0, 20000);
    // The integrated solution has psi+ = 1 at the back, so scaling it to psi+(0) = 1 leaves 1 /
    // psi+(0) as the transmitted current and psi-(0) / psi+(0) as the reflected one.
    const double transmission = 1.0 / front[0];
    const double reflection = front[1] / front[0];
    // A ratio keeps the tolerance relative. For L = 20, c = 0.1 the transmission is about 6e-9,
    // and an absolute 1e-9 would hardly test it.
    EXPECT_NEAR(RodTransmission(test.length, test.c) / transmission, 1.0, 1e-9);
    if (test.c > 0.0) {
      EXPECT_NEAR(RodReflection(test.length, test.c) / reflection, 1.0, 1e-9);
    } else {
      // Without scattering b = 0, so psi- stays 0 in the integration and a ratio would be 0 / 0.
      EXPECT_EQ(RodReflection(test.length, test.c), 0.0);
    }
  }
}

TEST(RodSolution, CurrentsInsideMatchTheIntegratedEquations) {
  for (const Case& test : kCases) {
    const auto front = IntegrateBack(test.length, test.c, 0.0, 20000);
    for (double fraction : {0.0, 0.25, 0.5, 0.9, 1.0}) {
      const double x = fraction * test.length;
      SCOPED_TRACE(testing::Message() << "L = " << test.length
                                      << ", c = " << test.c << ", x = " << x);
      const auto inside = IntegrateBack(test.length, test.c, x, 20000);
      EXPECT_NEAR(
          RodForwardCurrent(x, test.length, test.c) * front[0] / inside[0], 1.0,
          1e-9);
      // The backward current vanishes at the back face, so a ratio would fail there. The
      // difference is measured against the local forward current instead.
      EXPECT_NEAR(RodBackwardCurrent(x, test.length, test.c) * front[0],
                  inside[1], 1e-9 * inside[0]);
    }
  }
}

TEST(RodSolution, FaceValuesAreTheBoundaryConditions) {
  for (const Case& test : kCases) {
    EXPECT_DOUBLE_EQ(RodForwardCurrent(0.0, test.length, test.c), 1.0);
    EXPECT_DOUBLE_EQ(RodForwardCurrent(test.length, test.length, test.c),
                     RodTransmission(test.length, test.c));
    EXPECT_DOUBLE_EQ(RodBackwardCurrent(0.0, test.length, test.c),
                     RodReflection(test.length, test.c));
    EXPECT_EQ(RodBackwardCurrent(test.length, test.length, test.c), 0.0);
  }
}

TEST(RodSolution, PureAbsorberAndPureScattererLimits) {
  for (double length : {0.1, 1.0, 7.5, 30.0}) {
    // Dividing by exp(-length) matters for the thickest slab: exp(-30) is about 9e-14, already
    // below the tolerance.
    EXPECT_NEAR(RodTransmission(length, 0.0) / std::exp(-length), 1.0, 1e-13);
    // At c = 1 both currents fall with the same slope and nothing is absorbed. For length 1 the
    // transmission is 2/3 and the reflection 1/3.
    EXPECT_NEAR(RodTransmission(length, 1.0), 1.0 / (1.0 + length / 2.0),
                1e-15);
    EXPECT_NEAR(RodReflection(length, 1.0),
                (length / 2.0) / (1.0 + length / 2.0), 1e-15);
    // The closed form has no jump as c reaches 1.
    EXPECT_NEAR(RodTransmission(length, 1.0 - 1e-12),
                RodTransmission(length, 1.0), 1e-9);
  }
}

TEST(RodSolution, SemiInfiniteReflection) {
  // Deep slabs reflect (c/2) / (k + 1 - c/2), k = sqrt(1 - c).
  for (double c : {0.2, 0.5, 0.8}) {
    const double k = std::sqrt(1.0 - c);
    // A thickness of 60 stands in for infinity: the back face alters the reflection by a term of
    // order exp(-2 k 60), below 1e-22 even for c = 0.8, where k is smallest.
    EXPECT_NEAR(RodReflection(60.0, c), 0.5 * c / (k + 1.0 - 0.5 * c), 1e-12);
  }
}

TEST(RodSolution, ParticlesAreConserved) {
  // Every source particle is transmitted, reflected or absorbed; the
  // absorption rate is (1 - c) times the scalar flux psi+ + psi-.
  for (const Case& test : kCases) {
    // Simpson's rule, with weights 1, 4, 2, ..., 4, 1 times h / 3, needs an even number of
    // intervals.
    const int n = 20000;
    const double h = test.length / n;
    double absorbed = 0.0;
    for (int i = 0; i <= n; ++i) {
      const double x = i * h;
      const double weight = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
      absorbed += weight * (RodForwardCurrent(x, test.length, test.c) +
                            RodBackwardCurrent(x, test.length, test.c));
    }
    absorbed *= (1.0 - test.c) * h / 3.0;
    EXPECT_NEAR(RodTransmission(test.length, test.c) +
                    RodReflection(test.length, test.c) + absorbed,
                1.0, 1e-9);
  }
}

TEST(AsymptoticAttenuation, RodModel) {
  for (double c : {0.0, 0.19, 0.5, 0.75, 1.0}) {
    // The two-stream equations combine to psi'' = (a^2 - b^2) psi, and a^2 - b^2 = 1 - c. For c =
    // 0.75 that gives k = 0.5.
    EXPECT_DOUBLE_EQ(AsymptoticAttenuation(Model::kRod, c), std::sqrt(1 - c));
  }
}

TEST(AsymptoticAttenuation, IsotropicScatteringSolvesTheDispersionRelation) {
  // The end points are checked by value because the dispersion relation below cannot be evaluated
  // there: the logarithm diverges at k = 1 and the quotient is 0 / 0 at k = 0.
  EXPECT_EQ(AsymptoticAttenuation(Model::kSlab3d, 0.0), 1.0);
  EXPECT_EQ(AsymptoticAttenuation(Model::kSlab3d, 1.0), 0.0);
  double previous = 1.0;
  for (double c : {0.1, 0.3, 0.5, 0.7, 0.9, 0.99}) {
    const double k = AsymptoticAttenuation(Model::kSlab3d, c);
    ASSERT_GT(k, 0.0);
    ASSERT_LT(k, 1.0);
    // (c / 2k) ln((1 + k) / (1 - k)) = 1, as well as a double k can tell:
    // near k = 1 the left side turns steep.
    EXPECT_NEAR(c / (2.0 * k) * std::log((1.0 + k) / (1.0 - k)), 1.0, 1e-8);
    EXPECT_LT(k, previous);
    previous = k;
  }
  // Little scattering leaves the attenuation of the uncollided beam.
  EXPECT_GT(AsymptoticAttenuation(Model::kSlab3d, 0.01), 1.0 - 1e-12);
  // Near c = 1 diffusion theory holds: k^2 = 3 (1 - c) / c to leading order.
  const double c = 0.9999;
  EXPECT_NEAR(
      AsymptoticAttenuation(Model::kSlab3d, c) / std::sqrt(3.0 * (1.0 - c) / c),
      1.0, 1e-4);
}

TEST(Exact, RodModelAtEveryBoundary) {
  // Six units of thickness in 4 layers put the boundaries 1.5 apart, which makes five forward
  // currents with both faces counted.
  const Problem problem{Model::kRod, 6.0, 4, 0.6};
  const auto exact = Exact(problem);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->transmission, RodTransmission(6.0, 0.6));
  EXPECT_EQ(exact->reflection, RodReflection(6.0, 0.6));
  const std::vector<double> expected = {
      RodForwardCurrent(0.0, 6.0, 0.6), RodForwardCurrent(1.5, 6.0, 0.6),
      RodForwardCurrent(3.0, 6.0, 0.6), RodForwardCurrent(4.5, 6.0, 0.6),
      RodForwardCurrent(6.0, 6.0, 0.6)};
  ASSERT_EQ(exact->forward.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_DOUBLE_EQ(exact->forward[k], expected[k]);
  }
}

TEST(Exact, PureAbsorberInBothModels) {
  for (Model model : {Model::kRod, Model::kSlab3d}) {
    const auto exact = Exact(Problem{model, 3.0, 3, 0.0});
    ASSERT_TRUE(exact.has_value());
    EXPECT_DOUBLE_EQ(exact->transmission, std::exp(-3.0));
    EXPECT_EQ(exact->reflection, 0.0);
    ASSERT_EQ(exact->forward.size(), 4u);
    for (int k = 0; k <= 3; ++k) {
      // Each of the three layers is one unit thick, so boundary k sees exp(-k) in either model.
      EXPECT_DOUBLE_EQ(exact->forward[k], std::exp(-k));
    }
  }
}

TEST(Exact, CurveSamplesTheForwardCurrentEvenly) {
  for (const Problem& problem : {Problem{Model::kRod, 6.0, 4, 0.6},
                                 Problem{Model::kSlab3d, 3.0, 3, 0.0}}) {
    const auto exact = Exact(problem);
    ASSERT_TRUE(exact.has_value());
    ASSERT_EQ(exact->curveDepth.size(),
              static_cast<std::size_t>(kCurveIntervals) + 1);
    ASSERT_EQ(exact->curveForward.size(), exact->curveDepth.size());
    for (int i = 0; i <= kCurveIntervals; ++i) {
      // Depths are compared for equality, so dividing before multiplying could change the last bit
      // and fail the test.
      const double x = problem.thickness * i / kCurveIntervals;
      EXPECT_EQ(exact->curveDepth[i], x);
      EXPECT_EQ(exact->curveForward[i], ExactForwardCurrent(problem, x));
    }
    EXPECT_EQ(exact->curveForward.front(), 1.0);
    EXPECT_DOUBLE_EQ(exact->curveForward.back(), exact->transmission);
  }
}

TEST(Exact, NoneForIsotropicScattering) {
  EXPECT_FALSE(Exact(Problem{Model::kSlab3d, 3.0, 3, 0.5}).has_value());
  EXPECT_FALSE(HasExact(Problem{Model::kSlab3d, 3.0, 3, 1.0}));
}

}  // namespace
}  // namespace slabshield
