/*
 * Checks where ReferenceAnswer takes its numbers from: the closed form for the rod and the pure
 * absorber, discrete ordinates for a scattering 3D slab. Both tests compute the same problem
 * directly and ask for equal values, not merely close ones.
 */
#include "Reference.hh"

#include <gtest/gtest.h>

#include <cmath>

#include "DiscreteOrdinates.hh"

namespace slabshield {
namespace {

TEST(ReferenceAnswer, ClosedFormsWhereThereAreSome) {
  for (const Problem& problem :
       {Problem{Model::kRod, 6.0, 4, 0.6}, Problem{Model::kRod, 2.0, 1, 1.0},
        Problem{Model::kSlab3d, 3.0, 3, 0.0}}) {
    SCOPED_TRACE(ModelName(problem.model));
    const auto answer = ReferenceAnswer(problem);
    const auto exact = Exact(problem);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(answer->source, ExactSource::kClosedForm);
    EXPECT_EQ(answer->transmission, exact->transmission);
    EXPECT_EQ(answer->reflection, exact->reflection);
    EXPECT_EQ(answer->forward, exact->forward);
    EXPECT_EQ(answer->curveForward, exact->curveForward);
  }
}

TEST(ReferenceAnswer, DiscreteOrdinatesForIsotropicScattering) {
  const Problem problem{Model::kSlab3d, 5.0, 5, 0.8};
  const auto answer = ReferenceAnswer(problem);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->source, ExactSource::kDiscreteOrdinates);
  OrdinatesSettings settings;
  // Equality below needs the settings ReferenceAnswer solves with: the defaults, apart from a
  // profile of kCurveIntervals.
  settings.profilePoints = kCurveIntervals;
  const OrdinatesSolution solution = SolveOrdinates(problem, settings);
  EXPECT_EQ(answer->transmission, solution.transmission);
  EXPECT_EQ(answer->reflection, solution.reflection);
  EXPECT_EQ(answer->forward, solution.forward);
  EXPECT_EQ(answer->curveDepth, solution.profileDepth);
  EXPECT_EQ(answer->curveForward, solution.profileForward);
  // The curve meets the boundary currents where it passes a boundary: its
  // depths are cell faces, and every boundary is one.
  int met = 0;
  for (std::size_t i = 0; i < answer->curveDepth.size(); ++i) {
    const double layers = answer->curveDepth[i] / problem.LayerThickness();
    const long k = std::lround(layers);
    // Depths between boundaries are skipped: with layers one unit thick, 2.4 lies 0.4 from
    // boundary 2.
    if (std::fabs(layers - k) > 1e-9) continue;
    EXPECT_NEAR(answer->curveForward[i] / answer->forward[k], 1.0, 1e-14);
    ++met;
  }
  // Six boundaries, both faces included, must have been met; otherwise the loop could pass without
  // comparing anything.
  EXPECT_EQ(met, problem.layers + 1);
}

}  // namespace
}  // namespace slabshield
