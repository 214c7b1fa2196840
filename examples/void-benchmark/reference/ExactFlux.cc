/*
 * Computes the flux that reaches a point from a uniform cubic source without scattering, by
 * summing rays over directions. For each ray, SourceChord finds where it meets the source,
 * OpticalDepth gives the attenuation up to that entry, and the emission inside is attenuated over
 * its own path. PointByFaces and PointByCone share these steps but cover the directions
 * differently, so one can check the other. CubeAverage calls PointByFaces at nodes inside a cube.
 * The methods only read what the constructor stored, including a reference to the Problem, which
 * must outlive the object.
 */
#include "ExactFlux.hh"

#include <algorithm>
#include <cmath>

#include "GaussLegendre.hh"

namespace voidbench {

namespace {

constexpr double kFourPi = 12.566370614359172;

double Norm(const std::array<double, 3>& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

// The half side is read from the x axis alone and used for all three, so the source box must be a
// cube with one corner at the origin.
ExactFlux::ExactFlux(const Problem& problem)
    : fProblem(problem),
      fSourceHalf(problem.SourceBox().hi[0]),
      fSourceSigma(Problem::TotalCrossSection(Region::kSource)) {
  for (int a = 0; a < 3; ++a) {
    std::vector<double>& planes = fPlanes[static_cast<std::size_t>(a)];
    for (double p : problem.Boundaries(a)) {
      planes.push_back(p);
      // Mirrors each plane to the negative side; a plane at 0 is its own image and is kept once.
      if (p > 0.0) planes.push_back(-p);
    }
    std::sort(planes.begin(), planes.end());
  }
}

double ExactFlux::SigmaAt(const std::array<double, 3>& x) const {
  // Folding by absolute values maps a point of any octant to its mirror image in the one that
  // Problem describes.
  return Problem::TotalCrossSection(
      fProblem.RegionAt(std::fabs(x[0]), std::fabs(x[1]), std::fabs(x[2])));
}

double ExactFlux::OpticalDepth(const std::array<double, 3>& a,
                               const std::array<double, 3>& b) const {
  // The segment a + t (b - a), 0 <= t <= 1, cut at every boundary plane.
  double cuts[256];
  int n = 0;
  cuts[n++] = 0.0;
  cuts[n++] = 1.0;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double d = b[axis] - a[axis];
    // A segment parallel to these planes crosses none of them, and dividing by d would fail.
    if (d == 0.0) continue;
    for (double p : fPlanes[axis]) {
      const double t = (p - a[axis]) / d;
      if (t > 0.0 && t < 1.0 && n < 256) cuts[n++] = t;
    }
  }
  std::sort(cuts, cuts + n);
  const double length = Norm({b[0] - a[0], b[1] - a[1], b[2] - a[2]});
  double tau = 0.0;
  for (int k = 0; k + 1 < n; ++k) {
    const double dt = cuts[k + 1] - cuts[k];
    // A segment through an edge or corner meets several planes at the same t; the empty stretch
    // between equal cuts is skipped.
    if (dt <= 0.0) continue;
    // No plane lies inside a stretch, so its midpoint tells the region of the whole stretch and
    // avoids asking for one exactly on a boundary.
    const double tm = 0.5 * (cuts[k] + cuts[k + 1]);
    const std::array<double, 3> mid = {a[0] + tm * (b[0] - a[0]),
                                       a[1] + tm * (b[1] - a[1]),
                                       a[2] + tm * (b[2] - a[2])};
    tau += SigmaAt(mid) * dt * length;
  }
  return tau;
}

bool ExactFlux::SourceChord(const std::array<double, 3>& r,
                            const std::array<double, 3>& u, double& in,
                            double& out) const {
  in = 0.0;
  out = 1e300;
  for (std::size_t a = 0; a < 3; ++a) {
    if (u[a] == 0.0) {
      if (std::fabs(r[a]) > fSourceHalf) return false;
      continue;
    }
    // Distances to the two planes of this axis; the ray is in the cube where the ranges of all
    // axes overlap. With half side 5, r = (15, 0, 0) and u = (-1, 0, 0), they are 20 and 10,
    // swapped to give in = 10 and out = 20.
    double t0 = (-fSourceHalf - r[a]) / u[a];
    double t1 = (fSourceHalf - r[a]) / u[a];
    if (t0 > t1) std::swap(t0, t1);
    in = std::max(in, t0);
    out = std::min(out, t1);
  }
  return out > in;
}

double ExactFlux::PointByFaces(const std::array<double, 3>& r, int panels,
                               int order) const {
  const GaussLegendre rule(order);
  const double h = fSourceHalf;
  double flux = 0.0;
  for (std::size_t a = 0; a < 3; ++a) {
    const std::size_t b = (a + 1) % 3;
    const std::size_t c = (a + 2) % 3;
    for (double side : {-1.0, 1.0}) {
      // Rays leave through this face where its outward normal points away
      // from r.
      const double normalDistance = side * (side * h - r[a]);
      // With half side 5 and r at 15 on this axis, the face at +5 gives -10 and is skipped, while
      // the one at -5 gives 20 and is kept. From inside the source all six faces count.
      if (!(normalDistance > 0.0)) continue;
      flux += Integrate(rule, panels, -h, h, [&](double yb) {
        return Integrate(rule, panels, -h, h, [&](double yc) {
          std::array<double, 3> exit{};
          exit[a] = side * h;
          exit[b] = yb;
          exit[c] = yc;
          const std::array<double, 3> d = {exit[0] - r[0], exit[1] - r[1],
                                           exit[2] - r[2]};
          const double distance = Norm(d);
          const std::array<double, 3> u = {d[0] / distance, d[1] / distance,
                                           d[2] / distance};
          double in = 0.0;
          double out = 0.0;
          if (!SourceChord(r, u, in, out)) return 0.0;
          const std::array<double, 3> entry = {
              r[0] + in * u[0], r[1] + in * u[1], r[2] + in * u[2]};
          // The target point lies on the exit face, so its distance stands for the exit that
          // SourceChord also returns.
          const double chord = distance - in;
          if (!(chord > 0.0)) return 0.0;
          // The integral of exp(-sigma s) over the chord is (1 - exp(-sigma chord)) / sigma; expm1
          // keeps its digits when sigma times chord is small. The source's cross section must not
          // be zero.
          const double ray = std::exp(-OpticalDepth(r, entry)) *
                             -std::expm1(-fSourceSigma * chord) / fSourceSigma;
          // The cosine at the face is normalDistance / distance, and dividing by the squared
          // distance turns face area into solid angle, hence the cube.
          return normalDistance / (distance * distance * distance) * ray;
        });
      });
    }
  }
  return flux / kFourPi;
}

double ExactFlux::PointByCone(const std::array<double, 3>& r, int panels,
                              int order) const {
  const GaussLegendre rule(order);
  const GaussLegendre radial(order);
  const double bound = fSourceHalf * std::sqrt(3.0);
  const double distance = Norm(r);
  // The cone's axis points from r to the source's centre.
  std::array<double, 3> w = {0.0, 0.0, 1.0};
  double muMin = -1.0;
  if (distance > bound) {
    w = {-r[0] / distance, -r[1] / distance, -r[2] / distance};
    // The sphere's half-angle has the sine bound / distance, and this is its cosine: a ratio of
    // 0.6 gives 0.8. Within the sphere muMin stays -1 and the axis is arbitrary.
    muMin = std::sqrt(1.0 - (bound / distance) * (bound / distance));
  }
  // Two unit vectors across the axis.
  std::array<double, 3> e1 = std::fabs(w[0]) < 0.9
                                 ? std::array<double, 3>{1.0, 0.0, 0.0}
                                 : std::array<double, 3>{0.0, 1.0, 0.0};
  const double dot = e1[0] * w[0] + e1[1] * w[1] + e1[2] * w[2];
  // Removes the part along w. The start vector was chosen away from w, so what is left is long
  // enough to normalise.
  for (std::size_t k = 0; k < 3; ++k) e1[k] -= dot * w[k];
  const double n1 = Norm(e1);
  for (double& v : e1) v /= n1;
  const std::array<double, 3> e2 = {w[1] * e1[2] - w[2] * e1[1],
                                    w[2] * e1[0] - w[0] * e1[2],
                                    w[0] * e1[1] - w[1] * e1[0]};
  const double pi = std::acos(-1.0);
  const double flux = Integrate(rule, panels, muMin, 1.0, [&](double mu) {
    const double s = std::sqrt(std::fmax(0.0, 1.0 - mu * mu));
    return Integrate(rule, panels, 0.0, 2.0 * pi, [&](double phi) {
      const double cp = std::cos(phi) * s;
      const double sp = std::sin(phi) * s;
      const std::array<double, 3> u = {mu * w[0] + cp * e1[0] + sp * e2[0],
                                       mu * w[1] + cp * e1[1] + sp * e2[1],
                                       mu * w[2] + cp * e1[2] + sp * e2[2]};
      double in = 0.0;
      double out = 0.0;
      // The cone is wider than the cube, so some of its rays miss and add nothing.
      if (!SourceChord(r, u, in, out)) return 0.0;
      const std::array<double, 3> entry = {r[0] + in * u[0], r[1] + in * u[1],
                                           r[2] + in * u[2]};
      const double tauIn = OpticalDepth(r, entry);
      return Integrate(radial, 1, in, out, [&](double t) {
        return std::exp(-tauIn - fSourceSigma * (t - in));
      });
    });
  });
  return flux / kFourPi;
}

double ExactFlux::CubeAverage(const std::array<double, 3>& c, double d,
                              int order, int panels, int facesOrder) const {
  const GaussLegendre rule(order);
  const double half = 0.5 * d;
  const double sum =
      Integrate(rule, 1, c[0] - half, c[0] + half, [&](double x) {
        return Integrate(rule, 1, c[1] - half, c[1] + half, [&](double y) {
          return Integrate(rule, 1, c[2] - half, c[2] + half, [&](double z) {
            return PointByFaces({x, y, z}, panels, facesOrder);
          });
        });
      });
  // Integrate returns an integral, so dividing by the volume makes it a mean. With the default
  // order of 2, PointByFaces runs 8 times.
  return sum / (d * d * d);
}

}  // namespace voidbench
