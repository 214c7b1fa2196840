#ifndef VOIDBENCH_VOXELMESH_HH
#define VOIDBENCH_VOXELMESH_HH

#include <array>
#include <vector>

#include "Problem.hh"
#include "QnGeometryCell.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace voidbench {

// A point moving through the mesh: its position, unit direction, the indices
// of its voxel along each axis and the voxel's index.
struct Ray {
  std::array<double, 3> x;
  std::array<double, 3> u;
  std::array<int, 3> i;
  int voxel;
};

// What happened at a face: the ray went into the next voxel, was mirrored
// at a symmetry plane (and stays in its voxel), or left the box.
enum class FaceEvent { kCrossed, kMirrored, kLeft };

// Cubic voxels of side h over the box of a problem, every one a cell of one
// placed volume "Voxel" whose replica number is the voxel's index
// i + nx * (j + ny * k). The faces x = 0, y = 0, z = 0 are mirrors, the outer
// faces vacuum. The side must divide every region boundary, so each voxel is
// of one region.
class VoxelMesh {
 public:
  VoxelMesh(const Problem& problem, double side);
  VoxelMesh(const VoxelMesh&) = delete;
  VoxelMesh& operator=(const VoxelMesh&) = delete;

  const QnVPhysicalVolume& World() const { return fWorld; }
  const QnVPhysicalVolume& VoxelVolume() const { return fVoxel; }
  QnGeometryCell Cell(int voxel) const { return {fVoxel, voxel}; }
  // Every voxel's cell, in index order.
  std::vector<QnGeometryCell> Cells() const;

  double Side() const { return fSide; }
  const std::array<int, 3>& Counts() const { return fCounts; }
  int Voxels() const { return fCounts[0] * fCounts[1] * fCounts[2]; }
  int Index(int i, int j, int k) const {
    return i + fCounts[0] * (j + fCounts[1] * k);
  }
  std::array<int, 3> Indices(int voxel) const;
  // The voxel holding a point of the box (a point on a face: the upper one,
  // but within the box).
  std::array<int, 3> Locate(const std::array<double, 3>& x) const;
  Region RegionOf(int voxel) const { return fRegions[voxel]; }
  double Sigma(int voxel) const { return fSigma[voxel]; }

  // Puts a ray at a point of the box with a direction.
  Ray Start(const std::array<double, 3>& x,
            const std::array<double, 3>& u) const;
  // The distance along the ray to the face of its voxel it reaches first,
  // and that face's axis.
  double ToFace(const Ray& ray, int& axis) const {
    double best = kFar;
    axis = 0;
    for (int a = 0; a < 3; ++a) {
      const double u = ray.u[a];
      double d = kFar;
      if (u > 0.0) {
        d = ((ray.i[a] + 1) * fSide - ray.x[a]) / u;
      } else if (u < 0.0) {
        d = (ray.i[a] * fSide - ray.x[a]) / u;
      }
      if (d < best) {
        best = d;
        axis = a;
      }
    }
    return best < 0.0 ? 0.0 : best;
  }
  // Moves the ray by s, less than the distance to its face.
  static void Move(Ray& ray, double s) {
    for (int a = 0; a < 3; ++a) ray.x[a] += s * ray.u[a];
  }
  // Moves the ray by s onto the face of `axis` found by ToFace, and through
  // it: into the next voxel, back by the mirror, or out of the box.
  FaceEvent Pass(Ray& ray, double s, int axis) const {
    Move(ray, s);
    const bool up = ray.u[axis] > 0.0;
    ray.x[axis] = (ray.i[axis] + (up ? 1 : 0)) * fSide;
    if (up) {
      if (ray.i[axis] + 1 == fCounts[axis]) return FaceEvent::kLeft;
      ++ray.i[axis];
      ray.voxel += fStrides[axis];
      return FaceEvent::kCrossed;
    }
    if (ray.i[axis] == 0) {
      ray.u[axis] = -ray.u[axis];
      return FaceEvent::kMirrored;
    }
    --ray.i[axis];
    ray.voxel -= fStrides[axis];
    return FaceEvent::kCrossed;
  }

 private:
  static constexpr double kFar = 1e300;

  double fSide;
  std::array<int, 3> fCounts;
  std::array<int, 3> fStrides;
  std::vector<Region> fRegions;
  std::vector<double> fSigma;
  // Logical volumes first: placed volumes leave their mother on destruction.
  QnLogicalVolume fWorldLogical;
  QnLogicalVolume fVoxelLogical;
  QnVPhysicalVolume fWorld;
  QnVPhysicalVolume fVoxel;
};

// True when `side` divides every region boundary of the problems, 10 cm,
// to rounding.
bool DividesRegions(double side);

}  // namespace voidbench

#endif
