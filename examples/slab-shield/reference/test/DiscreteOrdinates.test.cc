// The discrete-ordinates reference for the slab3d model, against answers
// derived without it: the pure absorber, the half-space albedo from
// Chandrasekhar's H function, the integral transport equation, particle
// balance and the asymptotic attenuation of the deep flux.

#include "DiscreteOrdinates.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ExactSolution.hh"

namespace slabshield {
namespace {

Problem Slab(double thickness, int layers, double scatter) {
  return Problem{Model::kSlab3d, thickness, layers, scatter};
}

// The largest relative difference over the transmission, the reflection
// and the currents at every boundary, both ways.
double Distance(const OrdinatesSolution& a, const OrdinatesSolution& b) {
  auto relative = [](double x, double y) {
    return x == y ? 0.0
                  : std::fabs(x - y) / std::max(std::fabs(x), std::fabs(y));
  };
  double distance = std::max(relative(a.transmission, b.transmission),
                             relative(a.reflection, b.reflection));
  for (std::size_t k = 0; k < a.forward.size(); ++k) {
    distance = std::max({distance, relative(a.forward[k], b.forward[k]),
                         relative(a.backward[k], b.backward[k])});
  }
  return distance;
}

TEST(DiscreteOrdinates, PureAbsorberTransmitsTheBeamAlone) {
  struct Case {
    double thickness;
    int layers;
  };
  for (const Case& test : {Case{0.3, 1}, Case{5.0, 5}, Case{20.0, 7}}) {
    SCOPED_TRACE(testing::Message() << "L = " << test.thickness);
    const OrdinatesSolution s =
        SolveOrdinates(Slab(test.thickness, test.layers, 0.0));
    EXPECT_TRUE(s.converged);
    EXPECT_EQ(s.iterations, 1);
    EXPECT_NEAR(s.transmission / std::exp(-test.thickness), 1.0, 1e-14);
    EXPECT_EQ(s.reflection, 0.0);
    ASSERT_EQ(s.forward.size(), static_cast<std::size_t>(test.layers) + 1);
    for (int k = 0; k <= test.layers; ++k) {
      EXPECT_NEAR(s.forward[k] / std::exp(-k * test.thickness / test.layers),
                  1.0, 1e-14);
      EXPECT_EQ(s.backward[k], 0.0);
    }
    EXPECT_NEAR(s.absorption, -std::expm1(-test.thickness), 1e-14);
  }
}

TEST(DiscreteOrdinates, SettlesToNineDigitsInOrderAndMesh) {
  // Twice the directions per panel and more panels, or half the cell width:
  // no current moves in its ninth significant digit.
  for (double c : {0.5, 0.9}) {
    SCOPED_TRACE(testing::Message() << "c = " << c);
    const Problem problem = Slab(20.0, 20, c);
    const OrdinatesSolution standard = SolveOrdinates(problem);
    OrdinatesSettings directions;
    directions.halfRangeOrder = 16;
    directions.lowPanels = 12;
    directions.highPanels = 10;
    OrdinatesSettings mesh;
    mesh.maxCellWidth = 0.005;
    EXPECT_LT(Distance(standard, SolveOrdinates(problem, directions)), 1e-9);
    EXPECT_LT(Distance(standard, SolveOrdinates(problem, mesh)), 1e-9);
    // While a coarse quadrature or mesh shows in those digits.
    OrdinatesSettings coarse;
    coarse.halfRangeOrder = 2;
    EXPECT_GT(Distance(standard, SolveOrdinates(problem, coarse)), 1e-7);
    coarse = OrdinatesSettings{};
    coarse.maxCellWidth = 0.5;
    EXPECT_GT(Distance(standard, SolveOrdinates(problem, coarse)), 1e-7);
  }
}

// Chandrasekhar's H function of isotropic scattering with albedo c, from its
// closed form ln H(mu) = -(mu / pi) int_0^{pi/2} ln(1 - c t cot t) /
// (cos^2 t + mu^2 sin^2 t) dt, by three-point Gauss on 4000 panels.
double ChandrasekharH(double c, double mu) {
  const double pi = std::acos(-1.0);
  const int panels = 4000;
  const double width = 0.5 * pi / panels;
  const double node[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
  const double weight[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
  double integral = 0.0;
  for (int i = 0; i < panels; ++i) {
    for (int k = 0; k < 3; ++k) {
      const double t = width * (i + 0.5 + 0.5 * node[k]);
      const double sine = std::sin(t);
      const double cosine = std::cos(t);
      integral += 0.5 * width * weight[k] *
                  std::log(1.0 - c * t * cosine / sine) /
                  (cosine * cosine + mu * mu * sine * sine);
    }
  }
  return std::exp(-mu / pi * integral);
}

TEST(DiscreteOrdinates, ThickSlabReflectsTheHalfSpaceAlbedo) {
  // A half-space reflects 1 - H(mu0) sqrt(1 - c) of a beam falling at mu0;
  // a slab reflects less by about e^{-2kL}, far below the tolerance here.
  struct Case {
    double c, thickness;
  };
  for (const Case& test : {Case{0.2, 20.0}, Case{0.5, 20.0}, Case{0.9, 60.0}}) {
    SCOPED_TRACE(testing::Message() << "c = " << test.c);
    const double albedo =
        1.0 - ChandrasekharH(test.c, 1.0) * std::sqrt(1.0 - test.c);
    const OrdinatesSolution s = SolveOrdinates(Slab(test.thickness, 4, test.c));
    EXPECT_NEAR(s.reflection / albedo, 1.0, 1e-10);
  }
  // The H function itself at a tabulated point: H(1) = 2.9078 for c = 1.
  EXPECT_NEAR(ChandrasekharH(1.0 - 1e-12, 1.0), 2.9078, 1e-3);
}

// The exponential integrals E1, E2, E3 in long double: the integral
// equation below takes second differences of E3.
long double E1(long double x) {
  if (x <= 1.0L) {
    long double sum = 0.0L;
    long double term = 1.0L;
    for (int k = 1; k < 100; ++k) {
      term *= -x / k;
      sum -= term / k;
    }
    return -0.5772156649015328606065120900824024L - std::log(x) + sum;
  }
  // The continued fraction, by Lentz's method.
  long double b = x + 1.0L;
  long double c = 1e300L;
  long double d = 1.0L / b;
  long double h = d;
  for (int i = 1; i < 1000; ++i) {
    const long double a = -static_cast<long double>(i) * i;
    b += 2.0L;
    d = 1.0L / (a * d + b);
    c = b + a / c;
    const long double step = c * d;
    h *= step;
    if (std::fabs(step - 1.0L) < 1e-20L) break;
  }
  return h * std::exp(-x);
}
long double E2(long double x) {
  return x == 0.0L ? 1.0L : std::exp(-x) - x * E1(x);
}
long double E3(long double x) {
  return x == 0.0L ? 0.5L : 0.5L * (std::exp(-x) - x * E2(x));
}

struct Currents {
  double transmission, reflection, forwardMid, backwardMid;
};

// The integral transport equation for the scalar flux,
//   phi(x) = e^{-x} + (c/2) int_0^L E1(|x - x'|) phi(x') dx',
// in cell means on m equal cells (the kernel integrated exactly over pairs
// of cells through E3), solved by iteration; the currents follow from phi
// through E2, e.g. T = e^{-L} + (c/2) int E2(L - x') phi(x') dx'. No
// directions and no sweep: an answer independent of the solver's.
Currents IntegralEquation(double thickness, double c, int m) {
  const long double h = static_cast<long double>(thickness) / m;
  std::vector<double> kernel(m);
  kernel[0] = static_cast<double>(c / (2 * h) * (2 * h - 1 + 2 * E3(h)));
  for (int k = 1; k < m; ++k) {
    const long double d = k * h;
    kernel[k] =
        static_cast<double>(c / (2 * h) * (E3(d - h) - 2 * E3(d) + E3(d + h)));
  }
  std::vector<double> beam(m), phi(m), next(m);
  for (int i = 0; i < m; ++i) {
    beam[i] = static_cast<double>(std::exp(-i * h) * -std::expm1(-h) / h);
  }
  phi = beam;
  for (int iteration = 0; iteration < 1000; ++iteration) {
    double change = 0.0;
    for (int i = 0; i < m; ++i) {
      double sum = beam[i];
      for (int j = 0; j < m; ++j) sum += kernel[std::abs(i - j)] * phi[j];
      next[i] = sum;
      change = std::max(change, std::fabs(sum - phi[i]) / sum);
    }
    phi.swap(next);
    if (change < 1e-15) break;
  }
  const long double length = thickness;
  const long double mid = length / 2;
  long double t = std::exp(-length), r = 0.0L;
  long double forward = std::exp(-mid), backward = 0.0L;
  for (int j = 0; j < m; ++j) {
    const long double a = j * h;
    const long double b = (j + 1) * h;
    const long double emission = 0.5L * c * phi[j];
    t += emission * (E3(length - b) - E3(length - a));
    r += emission * (E3(a) - E3(b));
    if (j < m / 2) {
      forward += emission * (E3(mid - b) - E3(mid - a));
    } else {
      backward += emission * (E3(a - mid) - E3(b - mid));
    }
  }
  return {static_cast<double>(t), static_cast<double>(r),
          static_cast<double>(forward), static_cast<double>(backward)};
}

TEST(DiscreteOrdinates, AgreesWithTheIntegralTransportEquation) {
  // Cell means converge as m^-2, then m^-3: two Richardson steps over
  // m = 200, 400, 800 leave the integral equation within about 1e-9.
  for (double c : {0.5, 0.9}) {
    SCOPED_TRACE(testing::Message() << "c = " << c);
    const Currents coarse = IntegralEquation(3.0, c, 200);
    const Currents middle = IntegralEquation(3.0, c, 400);
    const Currents fine = IntegralEquation(3.0, c, 800);
    auto extrapolate = [&](double Currents::*value) {
      const double first = (4.0 * middle.*value - coarse.*value) / 3.0;
      const double second = (4.0 * fine.*value - middle.*value) / 3.0;
      return (8.0 * second - first) / 7.0;
    };
    const OrdinatesSolution s = SolveOrdinates(Slab(3.0, 2, c));
    EXPECT_NEAR(s.transmission / extrapolate(&Currents::transmission), 1.0,
                3e-9);
    EXPECT_NEAR(s.reflection / extrapolate(&Currents::reflection), 1.0, 3e-9);
    EXPECT_NEAR(s.forward[1] / extrapolate(&Currents::forwardMid), 1.0, 3e-9);
    EXPECT_NEAR(s.backward[1] / extrapolate(&Currents::backwardMid), 1.0, 3e-9);
  }
}

TEST(DiscreteOrdinates, ConservesParticles) {
  // Transmitted, reflected or absorbed; without absorption T + R = 1.
  struct Case {
    double thickness;
    int layers;
    double c;
  };
  for (const Case& test :
       {Case{0.01, 1, 0.5}, Case{0.7, 3, 0.3}, Case{2.0, 2, 1.0},
        Case{10.0, 10, 0.99}, Case{20.0, 5, 1.0}, Case{30.0, 30, 0.7}}) {
    SCOPED_TRACE(testing::Message()
                 << "L = " << test.thickness << ", c = " << test.c);
    const OrdinatesSolution s =
        SolveOrdinates(Slab(test.thickness, test.layers, test.c));
    EXPECT_TRUE(s.converged);
    EXPECT_NEAR(s.transmission + s.reflection + s.absorption, 1.0, 1e-11);
    if (test.c == 1.0) {
      EXPECT_EQ(s.absorption, 0.0);
    }
    // Nothing enters through the faces but the beam.
    EXPECT_EQ(s.forward.front(), 1.0);
    EXPECT_EQ(s.backward.back(), 0.0);
    EXPECT_EQ(s.transmission, s.forward.back());
    EXPECT_EQ(s.reflection, s.backward.front());
    // The net current falls by what each layer absorbs, and stays T where
    // nothing is absorbed.
    for (int k = 0; k < test.layers; ++k) {
      const double net = s.forward[k] - s.backward[k];
      const double next = s.forward[k + 1] - s.backward[k + 1];
      if (test.c == 1.0) {
        EXPECT_NEAR(net, s.transmission, 1e-11);
      } else {
        EXPECT_GT(net, next);
      }
      EXPECT_GT(s.backward[k], 0.0);
    }
  }
}

TEST(DiscreteOrdinates, DeepFluxFallsAtTheAsymptoticRate) {
  // Far from both faces the currents fall as e^{-kx}, k the root of the
  // continuous dispersion relation c artanh(k) / k = 1.
  const Problem problem = Slab(40.0, 20, 0.9);
  const OrdinatesSolution s = SolveOrdinates(problem);
  const double k = AsymptoticAttenuation(Model::kSlab3d, 0.9);
  const double layer = problem.LayerThickness();
  EXPECT_NEAR(std::log(s.forward[11] / s.forward[12]) / layer / k, 1.0, 1e-5);
  EXPECT_NEAR(std::log(s.backward[11] / s.backward[12]) / layer / k, 1.0, 1e-5);
}

TEST(DiscreteOrdinates, AccelerationChangesOnlyTheIterationCount) {
  const Problem problem = Slab(8.0, 4, 0.95);
  OrdinatesSettings plain;
  plain.accelerate = false;
  const OrdinatesSolution accelerated = SolveOrdinates(problem);
  const OrdinatesSolution unaccelerated = SolveOrdinates(problem, plain);
  ASSERT_TRUE(accelerated.converged);
  ASSERT_TRUE(unaccelerated.converged);
  EXPECT_LT(Distance(accelerated, unaccelerated), 1e-10);
  EXPECT_LT(3 * accelerated.iterations, unaccelerated.iterations);
}

TEST(DiscreteOrdinates, LayersOnlyChooseWhereCurrentsAreReported) {
  // With the same cell width, 2, 3 or 6 layers give the same currents at
  // the boundaries they share.
  const OrdinatesSolution six = SolveOrdinates(Slab(6.0, 6, 0.6));
  const OrdinatesSolution three = SolveOrdinates(Slab(6.0, 3, 0.6));
  const OrdinatesSolution two = SolveOrdinates(Slab(6.0, 2, 0.6));
  // (No backward current crosses the back face.)
  for (int k = 0; k <= 3; ++k) {
    EXPECT_NEAR(three.forward[k] / six.forward[2 * k], 1.0, 1e-12);
    if (k < 3) {
      EXPECT_NEAR(three.backward[k] / six.backward[2 * k], 1.0, 1e-12);
    }
  }
  for (int k = 0; k <= 2; ++k) {
    EXPECT_NEAR(two.forward[k] / six.forward[3 * k], 1.0, 1e-12);
    if (k < 2) {
      EXPECT_NEAR(two.backward[k] / six.backward[3 * k], 1.0, 1e-12);
    }
  }
}

TEST(DiscreteOrdinates, SaysWhenTheIterationStoppedShort) {
  OrdinatesSettings settings;
  settings.maxIterations = 3;
  const OrdinatesSolution s = SolveOrdinates(Slab(5.0, 5, 0.9), settings);
  EXPECT_FALSE(s.converged);
  EXPECT_EQ(s.iterations, 3);
}

TEST(DiscreteOrdinates, ThinnestSlabsGiveSoundNumbers) {
  // Down to the smallest thickness a double holds: the beam goes through,
  // and of its L collisions c L / 2 send it back out of the front face
  // (to first order in L; the next is of order L^2 ln(1/L)).
  for (double thickness : {1e-6, 1e-300, 4.9e-324}) {
    SCOPED_TRACE(testing::Message() << "L = " << thickness);
    const OrdinatesSolution s = SolveOrdinates(Slab(thickness, 1, 0.5));
    EXPECT_TRUE(s.converged);
    EXPECT_NEAR(s.transmission, 1.0, 1e-6);
    EXPECT_NEAR(s.reflection, 0.25 * thickness, 1e-4 * 0.25 * thickness);
    EXPECT_NEAR(s.absorption, 0.5 * thickness, 1e-4 * 0.5 * thickness);
    EXPECT_NEAR(s.transmission + s.reflection + s.absorption, 1.0, 1e-15);
  }
}

}  // namespace
}  // namespace slabshield
