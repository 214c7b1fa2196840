// Surface tracking through the voxel mesh: the optical depth a ray sums from
// face to face, mirrors included, against the exact optical depth of its
// unfolded straight path; reflections keep it inside the box and in the
// voxel its position lies in.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <random>

#include "ExactFlux.hh"
#include "Problem.hh"
#include "VoxelMesh.hh"

namespace voidbench {
namespace {

using Vector = std::array<double, 3>;

// Walks the ray a distance `length` through the mesh, face by face, and
// returns the optical depth it summed; `unfolded` follows the same path
// with the mirrors taken away.
double Walk(const VoxelMesh& mesh, Ray& ray, double length, Vector& unfolded,
            bool& left) {
  double tau = 0.0;
  double done = 0.0;
  Vector sign = {1.0, 1.0, 1.0};
  left = false;
  while (done < length) {
    int axis = 0;
    const double toFace = mesh.ToFace(ray, axis);
    const double s = std::fmin(toFace, length - done);
    tau += mesh.Sigma(ray.voxel) * s;
    for (std::size_t a = 0; a < 3; ++a) unfolded[a] += sign[a] * ray.u[a] * s;
    done += s;
    if (s < toFace) {
      VoxelMesh::Move(ray, s);
      break;
    }
    const FaceEvent event = mesh.Pass(ray, s, axis);
    if (event == FaceEvent::kMirrored)
      sign[static_cast<std::size_t>(axis)] *= -1.0;
    if (event == FaceEvent::kLeft) {
      left = true;
      break;
    }
  }
  return tau;
}

struct RayCase {
  int problem;
  double side;
  Vector start;
  Vector direction;
  double length;
};

// Down each duct leg and through the void, through a corner of three
// mirrors, along a face of the mesh, and on every voxel side.
const RayCase kRayCases[] = {
    {1, 5.0, {5, 5, 5}, {0, 1, 0}, 90.0},
    {1, 5.0, {7, 3, 2}, {-1, -1, -1}, 150.0},
    {1, 2.5, {7, 3, 2}, {-0.3, -0.5, -0.8}, 110.0},
    {2, 5.0, {5, 5, 5}, {0.02, 1, -0.01}, 94.0},
    {2, 10.0, {1, 1, 1}, {-1, 0.2, 0.1}, 55.0},
    {3, 5.0, {5, 20, 5}, {0, 1, 0}, 35.0},
    {3, 5.0, {5, 55, 5}, {1, 0, 0.05}, 50.0},
    {3, 2.0, {35, 55, 5}, {0.01, 0.02, 1}, 50.0},
    {3, 1.0, {35, 65, 35}, {-0.05, 1, 0.02}, 34.0},
    {3, 5.0, {10, 55, 5}, {0, 0, 1}, 50.0},  // on a voxel face
};

void PrintTo(const RayCase& c, std::ostream* out) {
  *out << "problem " << c.problem << ", " << c.side << " cm voxels, from ("
       << c.start[0] << ", " << c.start[1] << ", " << c.start[2] << ")";
}

class RayTracking : public ::testing::TestWithParam<RayCase> {};

TEST_P(RayTracking, SumsTheExactOpticalDepth) {
  const RayCase& c = GetParam();
  const Problem problem(c.problem, Case::kAbsorber);
  const VoxelMesh mesh(problem, c.side);
  const ExactFlux exact(problem);
  const double norm = std::sqrt(c.direction[0] * c.direction[0] +
                                c.direction[1] * c.direction[1] +
                                c.direction[2] * c.direction[2]);
  const Vector u = {c.direction[0] / norm, c.direction[1] / norm,
                    c.direction[2] / norm};
  Ray ray = mesh.Start(c.start, u);
  Vector unfolded = c.start;
  bool left = false;
  const double tau = Walk(mesh, ray, c.length, unfolded, left);
  EXPECT_FALSE(left);
  const Vector end = {c.start[0] + c.length * u[0],
                      c.start[1] + c.length * u[1],
                      c.start[2] + c.length * u[2]};
  for (std::size_t a = 0; a < 3; ++a) {
    EXPECT_NEAR(unfolded[a], end[a], 1e-9);
    EXPECT_NEAR(ray.x[a], std::fabs(end[a]), 1e-9) << "axis " << a;
  }
  EXPECT_NEAR(tau, exact.OpticalDepth(c.start, end), 1e-9 * (1 + tau));
}

INSTANTIATE_TEST_SUITE_P(Rays, RayTracking, ::testing::ValuesIn(kRayCases));

// Random rays from random points, each as far as its unfolded path stays
// in the unfolded box: the same optical depth, and the position always in
// the box and in the voxel of its indices.
TEST(RayTracking, RandomRaysStayInsideAndSumTheExactDepth) {
  std::mt19937_64 engine(20240707);
  std::uniform_real_distribution<double> flat(0.0, 1.0);
  for (int problemNumber = 1; problemNumber <= 3; ++problemNumber) {
    const Problem problem(problemNumber, Case::kAbsorber);
    const VoxelMesh mesh(problem, 5.0);
    const ExactFlux exact(problem);
    const Vector& size = problem.Size();
    for (int n = 0; n < 300; ++n) {
      Vector x{};
      for (std::size_t a = 0; a < 3; ++a) x[a] = size[a] * flat(engine);
      const double mu = 2.0 * flat(engine) - 1.0;
      const double phi = 6.283185307179586 * flat(engine);
      const double s = std::sqrt(1.0 - mu * mu);
      const Vector u = {s * std::cos(phi), s * std::sin(phi), mu};
      // The unfolded box is [-size, size]: as far as the path stays in it.
      double room = 1e300;
      for (std::size_t a = 0; a < 3; ++a) {
        if (u[a] > 0.0) room = std::fmin(room, (size[a] - x[a]) / u[a]);
        if (u[a] < 0.0) room = std::fmin(room, (size[a] + x[a]) / -u[a]);
      }
      const double length = 0.999 * room;
      Ray ray = mesh.Start(x, u);
      Vector unfolded = x;
      double tau = 0.0;
      double done = 0.0;
      Vector sign = {1.0, 1.0, 1.0};
      while (done < length) {
        int axis = 0;
        const double toFace = mesh.ToFace(ray, axis);
        const double step = std::fmin(toFace, length - done);
        tau += mesh.Sigma(ray.voxel) * step;
        for (std::size_t a = 0; a < 3; ++a) {
          unfolded[a] += sign[a] * ray.u[a] * step;
        }
        done += step;
        if (step < toFace) {
          VoxelMesh::Move(ray, step);
        } else if (mesh.Pass(ray, step, axis) == FaceEvent::kMirrored) {
          sign[static_cast<std::size_t>(axis)] *= -1.0;
        }
        const std::array<int, 3> i = mesh.Indices(ray.voxel);
        for (std::size_t a = 0; a < 3; ++a) {
          ASSERT_GE(ray.x[a], -1e-9);
          ASSERT_LE(ray.x[a], size[a] + 1e-9);
          ASSERT_EQ(ray.i[a], i[a]);
          ASSERT_GE(ray.x[a], i[a] * mesh.Side() - 1e-9);
          ASSERT_LE(ray.x[a], (i[a] + 1) * mesh.Side() + 1e-9);
        }
      }
      const Vector end = {x[0] + length * u[0], x[1] + length * u[1],
                          x[2] + length * u[2]};
      ASSERT_NEAR(tau, exact.OpticalDepth(x, end), 1e-9 * (1 + tau))
          << "problem " << problemNumber << " ray " << n;
    }
  }
}

TEST(RayTracking, LeavesThroughTheOuterFacesOnly) {
  const Problem problem(2, Case::kAbsorber);
  const VoxelMesh mesh(problem, 5.0);
  Ray ray = mesh.Start({5, 50, 5}, {0.8, 0.0, -0.6});
  int mirrored = 0;
  for (int n = 0; n < 1000; ++n) {
    int axis = 0;
    const double s = mesh.ToFace(ray, axis);
    const FaceEvent event = mesh.Pass(ray, s, axis);
    if (event == FaceEvent::kMirrored) {
      ++mirrored;
      EXPECT_EQ(axis, 2);
    }
    if (event == FaceEvent::kLeft) {
      EXPECT_EQ(axis, 0);
      EXPECT_DOUBLE_EQ(ray.x[0], 60.0);
      EXPECT_EQ(mirrored, 1);
      return;
    }
  }
  ADD_FAILURE() << "the ray never left";
}

}  // namespace
}  // namespace voidbench
