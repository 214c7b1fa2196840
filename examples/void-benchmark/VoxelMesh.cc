/*
 * Lays a regular grid of cubic voxels over the problem, with each voxel's region and cross section
 * tabulated once at construction. Positions turn into three indices and then into one voxel
 * number, with x running fastest.
 */
#include "VoxelMesh.hh"

#include <algorithm>
#include <cmath>

namespace voidbench {

// Written as a negation so that NaN is refused too. A side of 2.5 gives n = 4 and passes; 3 gives
// 3.33 and fails.
bool DividesRegions(double side) {
  if (!(side > 0.0) || side > 10.0) return false;
  const double n = 10.0 / side;
  return std::fabs(n - std::round(n)) <= 1e-9 * n;
}

VoxelMesh::VoxelMesh(const Problem& problem, double side)
    : fSide(side),
      fWorldLogical("World"),
      fVoxelLogical("Voxel"),
      fWorld("World", fWorldLogical),
      fVoxel("Voxel", fVoxelLogical, &fWorldLogical) {
  for (std::size_t a = 0; a < 3; ++a) {
    // Rounded, not truncated: 0.3 / 0.1 falls just below 3 in floating point and would lose a
    // layer.
    fCounts[a] = static_cast<int>(std::lround(problem.Size()[a] / side));
  }
  fStrides = {1, fCounts[0], fCounts[0] * fCounts[1]};
  fRegions.resize(static_cast<std::size_t>(Voxels()));
  fSigma.resize(fRegions.size());
  for (int k = 0; k < fCounts[2]; ++k) {
    for (int j = 0; j < fCounts[1]; ++j) {
      for (int i = 0; i < fCounts[0]; ++i) {
        const auto v = static_cast<std::size_t>(Index(i, j, k));
        fRegions[v] = problem.RegionAt((i + 0.5) * side, (j + 0.5) * side,
                                       (k + 0.5) * side);
        fSigma[v] = Problem::TotalCrossSection(fRegions[v]);
      }
    }
  }
}

std::vector<QnGeometryCell> VoxelMesh::Cells() const {
  std::vector<QnGeometryCell> cells;
  cells.reserve(static_cast<std::size_t>(Voxels()));
  for (int v = 0; v < Voxels(); ++v) cells.push_back(Cell(v));
  return cells;
}

// With counts 4, 5 and 6, voxel 33 gives (1, 3, 1), and 1 + 3 * 4 + 1 * 20 is 33 again.
std::array<int, 3> VoxelMesh::Indices(int voxel) const {
  return {voxel % fCounts[0], (voxel / fCounts[0]) % fCounts[1],
          voxel / (fCounts[0] * fCounts[1])};
}

std::array<int, 3> VoxelMesh::Locate(const std::array<double, 3>& x) const {
  std::array<int, 3> i{};
  for (std::size_t a = 0; a < 3; ++a) {
    const int cell = static_cast<int>(std::floor(x[a] / fSide));
    // A point on the far face belongs to the last voxel: with four voxels of side 5, x = 20 gives
    // 4, clamped to 3.
    i[a] = std::clamp(cell, 0, fCounts[a] - 1);
  }
  return i;
}

Ray VoxelMesh::Start(const std::array<double, 3>& x,
                     const std::array<double, 3>& u) const {
  Ray ray{x, u, Locate(x), 0};
  ray.voxel = Index(ray.i[0], ray.i[1], ray.i[2]);
  return ray;
}

}  // namespace voidbench
