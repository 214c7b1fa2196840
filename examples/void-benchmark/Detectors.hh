#ifndef VOIDBENCH_DETECTORS_HH
#define VOIDBENCH_DETECTORS_HH

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "Problem.hh"
#include "VoxelMesh.hh"

namespace voidbench {

// The length of the segment x + t u, 0 <= t <= s, inside the cube of side d
// centred on c.
inline double LengthInCube(const std::array<double, 3>& x,
                           const std::array<double, 3>& u, double s,
                           const std::array<double, 3>& c, double d) {
  double t0 = 0.0;
  double t1 = s;
  const double half = 0.5 * d;
  for (std::size_t a = 0; a < 3; ++a) {
    const double lo = c[a] - half - x[a];
    const double hi = c[a] + half - x[a];
    if (u[a] == 0.0) {
      if (lo > 0.0 || hi < 0.0) return 0.0;
      continue;
    }
    double ta = lo / u[a];
    double tb = hi / u[a];
    if (ta > tb) std::swap(ta, tb);
    if (ta > t0) t0 = ta;
    if (tb < t1) t1 = tb;
    if (t1 <= t0) return 0.0;
  }
  return t1 - t0;
}

// The detectors of a problem: a cube of side d centred on each published
// point, whose track length estimates the mean flux over the cube. Knows,
// for every voxel, the cubes that reach into it, so that a flight within a
// voxel is checked against those only.
class Detectors {
 public:
  Detectors(const Problem& problem, const VoxelMesh& mesh, double side);

  int Count() const { return static_cast<int>(fPoints.size()); }
  const DetectorPoint& Point(int d) const { return fPoints[d]; }
  double Side() const { return fSide; }
  // Flux per cm^2 per second per unit track length of a source particle's
  // unit weight in a cube: the source rate over the cube's volume.
  double FluxPerLength() const { return fFluxPerLength; }

  // Calls score(detector, length) for each cube that the flight of length s
  // from the ray's position, within its voxel, passes through.
  template <class Score>
  void Visit(const Ray& ray, double s, Score&& score) const {
    const int* d = fIndex.data() + fFirst[ray.voxel];
    const int* end = fIndex.data() + fFirst[ray.voxel + 1];
    for (; d != end; ++d) {
      const double length =
          LengthInCube(ray.x, ray.u, s, fPoints[*d].point, fSide);
      if (length > 0.0) score(*d, length);
    }
  }

 private:
  std::vector<DetectorPoint> fPoints;
  double fSide;
  double fFluxPerLength;
  // The cubes reaching into voxel v: fIndex[fFirst[v] .. fFirst[v + 1]).
  std::vector<int> fFirst;
  std::vector<int> fIndex;
};

}  // namespace voidbench

#endif
