// The exact case-i reference: two independent integrations agree, each
// converges, the cube average tends to the point value, and the optical
// depth is exact on paths whose regions are known by hand.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <vector>

#include "ExactFlux.hh"
#include "Problem.hh"

namespace voidbench {
namespace {

using Point = std::array<double, 3>;

struct FluxCase {
  int problem;
  Point point;
};

// Inside the source, beside it, down the void or duct, behind the bend and
// deep in the shield, in every problem.
const FluxCase kFluxCases[] = {
    {1, {5, 5, 5}},   {1, {5, 45, 5}},   {1, {35, 35, 35}}, {1, {95, 95, 95}},
    {1, {55, 55, 5}}, {2, {5, 95, 5}},   {2, {55, 95, 5}},  {2, {25, 45, 5}},
    {3, {5, 55, 5}},  {3, {35, 95, 35}}, {3, {55, 55, 5}},  {3, {5, 95, 35}},
};

void PrintTo(const FluxCase& c, std::ostream* out) {
  *out << "problem " << c.problem << " at (" << c.point[0] << ", " << c.point[1]
       << ", " << c.point[2] << ")";
}

class TwoIntegrations : public ::testing::TestWithParam<FluxCase> {};

TEST_P(TwoIntegrations, Agree) {
  const Problem problem(GetParam().problem, Case::kAbsorber);
  const ExactFlux exact(problem);
  const double faces = exact.PointByFaces(GetParam().point);
  const double cone = exact.PointByCone(GetParam().point);
  EXPECT_GT(faces, 0.0);
  EXPECT_NEAR(cone / faces, 1.0, 1e-4) << faces << " " << cone;
}

TEST_P(TwoIntegrations, FacesConverge) {
  const Problem problem(GetParam().problem, Case::kAbsorber);
  const ExactFlux exact(problem);
  const double coarse = exact.PointByFaces(GetParam().point, 16, 8);
  const double fine = exact.PointByFaces(GetParam().point, 48, 8);
  EXPECT_NEAR(coarse / fine, 1.0, 5e-5) << coarse << " " << fine;
}

INSTANTIATE_TEST_SUITE_P(Points, TwoIntegrations,
                         ::testing::ValuesIn(kFluxCases));

// The cube's mean differs from the point value by (d^2 / 24) times the
// Laplacian of the flux: a quarter as much for half the side, and nothing
// to the quadrature's accuracy for a small cube.
TEST(ExactFlux, CubeAverageTendsToThePointValue) {
  const Problem problem(1, Case::kAbsorber);
  const ExactFlux exact(problem);
  const Point p{5, 5, 5};
  const double point = exact.PointByFaces(p, 32, 8);
  const double gap1 = exact.CubeAverage(p, 1.0, 2, 32, 8) / point - 1.0;
  const double gapHalf = exact.CubeAverage(p, 0.5, 2, 32, 8) / point - 1.0;
  const double gapSmall = exact.CubeAverage(p, 0.01, 2, 32, 8) / point - 1.0;
  EXPECT_LT(gap1, -5e-4);
  EXPECT_NEAR(gapHalf / gap1, 0.25, 0.03);
  EXPECT_LT(std::fabs(gapSmall), 2e-5);
}

TEST(ExactFlux, CubeAverageMatchesAFinerRule) {
  const Problem problem(1, Case::kAbsorber);
  const ExactFlux exact(problem);
  const Point p{55, 55, 55};
  EXPECT_NEAR(exact.CubeAverage(p, 1.0, 2) / exact.CubeAverage(p, 1.0, 4), 1.0,
              5e-5);
}

// Optical depths along paths whose regions are known by hand.
struct DepthCase {
  int problem;
  Point a;
  Point b;
  double tau;
};

const DepthCase kDepthCases[] = {
    // Problem 1: along y from the source through the void into the shield.
    {1, {5, 5, 5}, {5, 95, 5}, 0.1 * 5 + 1e-4 * 40 + 0.1 * 45},
    // The same through the mirror: from the image of the source at y < 0.
    {1, {5, -5, 5}, {5, 95, 5}, 0.1 * 15 + 1e-4 * 40 + 0.1 * 45},
    // The diagonal: source, void, shield, each sqrt(3) times its side.
    {1,
     {0, 0, 0},
     {100, 100, 100},
     std::sqrt(3.0) * (0.1 * 10 + 1e-4 * 40 + 0.1 * 50)},
    // Problem 2: down the duct, then across the shield at its end.
    {2, {5, 5, 5}, {5, 100, 5}, 0.1 * 5 + 1e-4 * 90},
    {2, {5, 95, 5}, {60, 95, 5}, 1e-4 * 5 + 0.1 * 50},
    {2, {-60, 95, 5}, {60, 95, 5}, 2 * (1e-4 * 10 + 0.1 * 50)},
    // Problem 3: along the second leg and up the third.
    {3, {0, 55, 5}, {40, 55, 5}, 1e-4 * 40 + 0.1 * 0},
    {3, {35, 55, 0}, {35, 55, 60}, 1e-4 * 40 + 0.1 * 20},
    {3, {35, 55, 35}, {35, 100, 35}, 1e-4 * 45},
    {3, {5, 55, 5}, {5, 55, 60}, 1e-4 * 5 + 0.1 * 50},
};

void PrintTo(const DepthCase& c, std::ostream* out) {
  *out << "problem " << c.problem << " from (" << c.a[0] << ", " << c.a[1]
       << ", " << c.a[2] << ") to (" << c.b[0] << ", " << c.b[1] << ", "
       << c.b[2] << ")";
}

class OpticalDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(OpticalDepth, SumsEveryRegion) {
  const DepthCase& c = GetParam();
  const Problem problem(c.problem, Case::kAbsorber);
  const ExactFlux exact(problem);
  EXPECT_NEAR(exact.OpticalDepth(c.a, c.b), c.tau, 1e-12 * (1 + c.tau));
  EXPECT_NEAR(exact.OpticalDepth(c.b, c.a), c.tau, 1e-12 * (1 + c.tau));
}

INSTANTIATE_TEST_SUITE_P(Paths, OpticalDepth, ::testing::ValuesIn(kDepthCases));

}  // namespace
}  // namespace voidbench
