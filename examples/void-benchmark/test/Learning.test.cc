// The learning scores in cubes of its own on the detector points: the
// larger they are, the more of the faint detectors a short analog run sees.
// The windows learnt by S/W leave the voids' voxels without a window.

#include <gtest/gtest.h>

#include <cstddef>

#include "Problem.hh"
#include "Run.hh"
#include "VoxelMesh.hh"

namespace voidbench {
namespace {

// The detectors whose flux one analog learning run of Problem 1 case i
// estimates, with the learning cubes of the given side.
int DetectorsEstimated(double side) {
  Settings settings;
  settings.problem = 1;
  settings.c = Case::kAbsorber;
  settings.voxelSide = 10.0;
  settings.histories = 1;
  settings.threads = 1;
  settings.learning.iterations = 1;
  settings.learning.histories = 200000;
  settings.learning.detectorSide = side;
  const MethodResult result = RunMethod(settings, Method::kWeightWindow);
  EXPECT_EQ(result.learning.size(), 1U);
  return result.learning.empty() ? 0 : result.learning[0].detectorsEstimated;
}

TEST(Learning, LargerCubesEstimateMoreOfTheFaintDetectors) {
  const int detectors = 30;
  // The detectors' own 1 cm cubes leave the shield's far corner unseen.
  const double sides[] = {1.0, 5.0, 20.0};
  int before = 0;
  for (const double side : sides) {
    const int estimated = DetectorsEstimated(side);
    EXPECT_GT(estimated, before) << side << " cm";
    EXPECT_LT(estimated, detectors) << side << " cm";
    before = estimated;
  }
  EXPECT_GE(before, detectors - 3);
}

TEST(Learning, WindowsByScoresLeaveTheVoidsWithoutAWindow) {
  for (const int problem : {1, 3}) {
    Settings settings;
    settings.problem = problem;
    settings.voxelSide = 10.0;
    settings.histories = 1;
    settings.threads = 1;
    settings.learning.iterations = 3;
    settings.learning.histories = 5000;
    const MethodResult result = RunMethod(settings, Method::kWeightWindow);
    ASSERT_EQ(result.learning.size(), 3U);
    EXPECT_TRUE(result.learning.back().byScores) << "problem " << problem;
    const VoxelMesh mesh(Problem(problem, settings.c), settings.voxelSide);
    ASSERT_EQ(result.lowerWeights.size(),
              static_cast<std::size_t>(mesh.Voxels()));
    int voids = 0;
    int others = 0;
    int windows = 0;
    for (int v = 0; v < mesh.Voxels(); ++v) {
      const double lower = result.lowerWeights[static_cast<std::size_t>(v)];
      if (mesh.RegionOf(v) == Region::kVoid) {
        ++voids;
        EXPECT_EQ(lower, 0.0) << "problem " << problem << ", voxel " << v;
      } else {
        ++others;
        if (lower > 0.0) ++windows;
      }
    }
    EXPECT_GT(voids, 0) << "problem " << problem;
    // Elsewhere the windows stay, but for voxels the short runs never saw.
    EXPECT_GT(windows, others / 2) << "problem " << problem;
  }
}

}  // namespace
}  // namespace voidbench
