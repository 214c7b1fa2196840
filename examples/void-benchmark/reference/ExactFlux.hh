#ifndef VOIDBENCH_EXACTFLUX_HH
#define VOIDBENCH_EXACTFLUX_HH

#include <array>
#include <vector>

#include "Problem.hh"

namespace voidbench {

// The uncollided scalar flux of a problem, exact for case i (a pure
// absorber), by numerical integration over the source with the optical
// depth summed exactly along each ray. The three mirrors make the octant
// one eighth of a symmetric problem: the source and the regions unfolded
// to [-X, X] x [-Y, Y] x [-Z, Z] (the region at (x, y, z) that at
// (|x|, |y|, |z|)), the mirrored source are the images.
class ExactFlux {
 public:
  explicit ExactFlux(const Problem& problem);

  // The optical depth along the straight segment from a to b in the
  // unfolded problem: the cross section of each stretch between two region
  // boundaries, by its length, summed.
  double OpticalDepth(const std::array<double, 3>& a,
                      const std::array<double, 3>& b) const;

  // The flux at a point, over the directions that leave the unfolded source
  // cube through each of its faces: per face point, the cosine over the
  // squared distance, times the source along the ray integrated in closed
  // form. `panels` x `order` Gauss-Legendre points along each edge of a face.
  double PointByFaces(const std::array<double, 3>& r, int panels = 16,
                      int order = 8) const;
  // The flux at a point, over the directions of the cone from the point
  // that holds the source cube's bounding sphere (the whole sphere from
  // within it), the source along each ray integrated numerically: an
  // integration independent of PointByFaces.
  double PointByCone(const std::array<double, 3>& r, int panels = 64,
                     int order = 8) const;
  // The mean of PointByFaces over the cube of side d centred on c, by the
  // `order`^3-point Gauss-Legendre product rule.
  double CubeAverage(const std::array<double, 3>& c, double d, int order = 2,
                     int panels = 16, int facesOrder = 8) const;

 private:
  double SigmaAt(const std::array<double, 3>& x) const;
  // The source along a ray from r with unit direction u: its entry into and
  // exit from the source cube, as distances; false when it misses.
  bool SourceChord(const std::array<double, 3>& r,
                   const std::array<double, 3>& u, double& in,
                   double& out) const;

  const Problem& fProblem;
  // The unfolded region boundaries along each axis, ascending.
  std::array<std::vector<double>, 3> fPlanes;
  double fSourceHalf;
  double fSourceSigma;
};

}  // namespace voidbench

#endif
