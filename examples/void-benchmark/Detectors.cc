/*
 * Finds the voxels each detector cube overlaps, then flattens the lists into the two arrays that
 * Visit walks.
 */
#include "Detectors.hh"

#include <algorithm>
#include <cmath>

namespace voidbench {

Detectors::Detectors(const Problem& problem, const VoxelMesh& mesh, double side)
    : fPoints(problem.Detectors()),
      fSide(side),
      fFluxPerLength(problem.SourceRate() / (side * side * side)) {
  const double h = mesh.Side();
  std::vector<std::vector<int>> reach(static_cast<std::size_t>(mesh.Voxels()));
  for (int d = 0; d < Count(); ++d) {
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    for (std::size_t a = 0; a < 3; ++a) {
      const double c = fPoints[static_cast<std::size_t>(d)].point[a];
      // Clamped to the mesh. With h = 10 and side = 2, a centre at 10 gives floor(0.9) = 0 to
      // floor(1.1) = 1, so both voxels list the cube.
      lo[a] = std::max(0, static_cast<int>(std::floor((c - 0.5 * side) / h)));
      hi[a] = std::min(mesh.Counts()[a] - 1,
                       static_cast<int>(std::floor((c + 0.5 * side) / h)));
    }
    for (int k = lo[2]; k <= hi[2]; ++k) {
      for (int j = lo[1]; j <= hi[1]; ++j) {
        for (int i = lo[0]; i <= hi[0]; ++i) {
          reach[static_cast<std::size_t>(mesh.Index(i, j, k))].push_back(d);
        }
      }
    }
  }
  // The leading 0 gives one entry more than voxels, so Visit can read fFirst[v + 1] for the last
  // voxel too.
  fFirst.push_back(0);
  for (const std::vector<int>& list : reach) {
    fIndex.insert(fIndex.end(), list.begin(), list.end());
    fFirst.push_back(static_cast<int>(fIndex.size()));
  }
}

}  // namespace voidbench
