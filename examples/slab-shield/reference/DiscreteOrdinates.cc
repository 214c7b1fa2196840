#include "DiscreteOrdinates.hh"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "GaussLegendre.hh"

namespace slabshield {

namespace {

// Panels towards mu = 0 stop at a width of 2^-60: below it the thickness
// of the slab and the collided flux vanish next to 1.
constexpr int kMaxPanels = 60;

// Thinner slabs converge within tens of iterations unaccelerated, and
// their cells can be thin enough to overflow the diffusion matrix.
constexpr double kAccelerationFrom = 1.0;  // mean free paths

// A change that has not fallen for this many iterations has reached the
// rounding floor; it is accepted if that floor lies below kRoundingFloor.
constexpr int kStalledIterations = 5;
constexpr double kRoundingFloor = 1e-10;

// The mesh near the faces (see Mesh).
constexpr double kFaceZone = 0.25;  // mean free paths
constexpr int kFaceHalvings = 8;

// One direction's exact response in one cell of optical depth tau along it.
// In the cell's own coordinate t in [0, 1], entered at t = 0, the angular
// flux obeys dpsi/dt = tau (Q(t) - psi) with the source
// Q(t) = q + s P1(t), P1(t) = 2t - 1. The flux leaving the cell, its mean
// over the cell and its P1 moment (the integral of psi P1 over t) are
//   out = a0 in + a1 q + a2 s,  mean = b0 in + b1 q + b2 s,
//   moment = c0 in + c1 q + c2 s.
struct CellResponse {
  double a0, a1, a2;
  double b0, b1, b2;
  double c0, c1, c2;
};

// p[k] = phi_k(-tau), where phi_0(z) = e^z and
// phi_k(z) = (phi_{k-1}(z) - 1/(k-1)!) / z: the integrals that every
// coefficient is made of, without the cancellation of the recurrence at
// small tau.
void PhiFunctions(double tau, double p[4]) {
  if (tau < 1.0) {
    // phi_3(z) = sum_j z^j / (j + 3)!, then the recurrence upwards, which
    // multiplies rounding errors by tau < 1 at each step.
    double term = 1.0 / 6.0;
    double sum = term;
    for (int j = 1; j < 40 && term != 0.0; ++j) {
      term *= -tau / (j + 3);
      sum += term;
    }
    p[3] = sum;
    p[2] = 0.5 - tau * p[3];
    p[1] = 1.0 - tau * p[2];
    p[0] = 1.0 - tau * p[1];
    return;
  }
  p[0] = std::exp(-tau);
  p[1] = (1.0 - p[0]) / tau;
  p[2] = (1.0 - p[1]) / tau;
  p[3] = (0.5 - p[2]) / tau;
}

// With in = 1: psi = e^{-tau t}. With q = 1: psi = 1 - e^{-tau t}. With
// s = 1: psi = P1(t) - 2/tau + (1 + 2/tau) e^{-tau t}.
CellResponse Response(double tau) {
  double p[4];
  PhiFunctions(tau, p);
  // The P1 moment of e^{-tau t}, p1 - 2 p2, which cancels to -tau/6 at
  // small tau: there rewritten as -tau m through p3, m -> 1/6.
  const bool thin = tau < 1.0;
  const double m = 0.5 - (2.0 + tau) * p[3];
  const double moment = thin ? -tau * m : p[1] - 2.0 * p[2];
  CellResponse r;
  r.a0 = p[0];
  r.b0 = p[1];
  r.c0 = moment;
  r.a1 = tau * p[1];
  r.b1 = tau * p[2];
  r.c1 = -moment;
  r.a2 = -tau * moment;
  r.b2 = moment;
  r.c2 = thin ? 1.0 / 3.0 + moment - 2.0 * m
              : 1.0 / 3.0 + (1.0 + 2.0 / tau) * moment;
  return r;
}

// The directions of one half-range with their responses in a cell of one
// width: the coefficients that multiply the entering flux, those times the
// weight, and the weighted sums of those that multiply the source.
struct Directions {
  std::vector<double> a0, a1, a2, wb0, wc0;
  double sumWb1 = 0.0, sumWb2 = 0.0, sumWc1 = 0.0, sumWc2 = 0.0;

  Directions(const QuadratureRule& rule, double width) {
    for (std::size_t j = 0; j < rule.nodes.size(); ++j) {
      const CellResponse r = Response(width / rule.nodes[j]);
      const double w = rule.weights[j];
      a0.push_back(r.a0);
      a1.push_back(r.a1);
      a2.push_back(r.a2);
      wb0.push_back(w * r.b0);
      wc0.push_back(w * r.c0);
      sumWb1 += w * r.b1;
      sumWb2 += w * r.b2;
      sumWc1 += w * r.c1;
      sumWc2 += w * r.c2;
    }
  }
};

// Consecutive cells of one width.
struct Segment {
  double width;
  std::size_t cells;
  Directions directions;
};

// The cells from x = 0 to x = L. The layers are cut into equal cells of
// width h; within kFaceZone of either face, where the collided flux curves
// most, into quarters of that; and the quarter at each face is halved
// kFaceHalvings times towards it, where the flux of grazing directions
// changes within a fraction of a cell. Layer boundaries are cell faces.
struct Mesh {
  std::vector<Segment> segments;
  std::vector<double> left;        // x of each cell's left face
  std::vector<double> width;       // of each cell
  std::vector<std::size_t> faces;  // the face index of layer boundary k
  // The faces nearest to `profilePoints` + 1 depths spread evenly over the
  // slab, in increasing order, each once.
  std::vector<std::size_t> profile;
  double thickness;

  Mesh(const Problem& problem, const OrdinatesSettings& settings,
       const QuadratureRule& rule)
      : thickness(problem.thickness) {
    const int layers = problem.layers;
    std::size_t perLayer = static_cast<std::size_t>(std::max(
        1.0, std::ceil(problem.LayerThickness() / settings.maxCellWidth)));
    // Two cells at least, so that the two faces are refined apart.
    if (layers == 1) perLayer = std::max<std::size_t>(perLayer, 2);
    const std::size_t base = perLayer * static_cast<std::size_t>(layers);
    const double h = problem.thickness / static_cast<double>(base);
    const double quarter = std::ldexp(h, -2);
    const std::size_t zone = static_cast<std::size_t>(
        std::min(static_cast<double>(base), std::ceil(kFaceZone / h)));

    // The quarter at x = 0 as h / 2^(2 + halvings) twice, then doubling.
    std::vector<double> graded{std::ldexp(quarter, -kFaceHalvings)};
    for (int g = kFaceHalvings; g >= 1; --g) {
      graded.push_back(std::ldexp(quarter, -g));
    }

    for (std::size_t b = 0; b < base; ++b) {
      if (b % perLayer == 0) faces.push_back(width.size());
      const double x = static_cast<double>(b) * h;
      if (b >= zone && b + zone < base) {
        Add(x, h);
        continue;
      }
      for (int q = 0; q < 4; ++q) {
        const double start = x + q * quarter;
        if (b == 0 && q == 0) {
          double offset = start;
          for (double w : graded) {
            Add(offset, w);
            offset += w;
          }
        } else if (b + 1 == base && q == 3) {
          double offset = start;
          for (auto w = graded.rbegin(); w != graded.rend(); ++w) {
            Add(offset, *w);
            offset += *w;
          }
        } else {
          Add(start, quarter);
        }
      }
    }
    faces.push_back(width.size());

    if (settings.profilePoints > 0) {
      const int points = settings.profilePoints;
      for (int p = 0; p <= points; ++p) {
        const double x = problem.thickness * p / points;
        const std::size_t face = Nearest(x);
        if (profile.empty() || profile.back() != face) profile.push_back(face);
      }
    }

    for (std::size_t i = 0; i < width.size(); ++i) {
      if (segments.empty() || segments.back().width != width[i]) {
        segments.push_back(Segment{width[i], 0, Directions(rule, width[i])});
      }
      ++segments.back().cells;
    }
  }

  std::size_t Cells() const { return width.size(); }
  double Depth(std::size_t face) const {
    return face < left.size() ? left[face] : thickness;
  }

 private:
  std::size_t Nearest(double x) const {
    const auto after = std::upper_bound(left.begin(), left.end(), x);
    const std::size_t face = static_cast<std::size_t>(after - left.begin());
    if (face == 0) return 0;
    // x lies in cell face - 1: its left face or its right one.
    return x - left[face - 1] < Depth(face) - x ? face - 1 : face;
  }

  void Add(double x, double w) {
    left.push_back(x);
    width.push_back(w);
  }
};

// The mean and P1 moment of the scalar flux in each cell.
struct CellMoments {
  std::vector<double> mean;
  std::vector<double> moment;

  explicit CellMoments(std::size_t cells) : mean(cells), moment(cells) {}
};

// Sweeps all directions of both halves through the mesh with the linear
// source of each cell, q = mean, s = slope (Q = q + s P1 in x). Returns the
// scalar-flux moments, the currents towards +x and -x at every layer
// boundary and the one towards +x at the mesh's profile faces.
class Sweeper {
 public:
  Sweeper(const Mesh& mesh, const QuadratureRule& rule)
      : fMesh(mesh), fRule(rule), fPsi(rule.nodes.size()) {}

  void Sweep(const std::vector<double>& mean, const std::vector<double>& slope,
             CellMoments& flux, std::vector<double>& forward,
             std::vector<double>& backward, std::vector<double>& profile) {
    const std::vector<std::size_t>& faces = fMesh.faces;
    const std::vector<std::size_t>& depths = fMesh.profile;

    // Towards +x, from the vacuum at x = 0.
    std::fill(fPsi.begin(), fPsi.end(), 0.0);
    forward[0] = 0.0;
    std::size_t boundary = 1;
    std::size_t point = 0;
    if (!depths.empty() && depths[0] == 0) profile[point++] = 0.0;
    std::size_t i = 0;
    for (const Segment& segment : fMesh.segments) {
      const Directions& d = segment.directions;
      for (std::size_t n = 0; n < segment.cells; ++n, ++i) {
        const auto [m, mo] = Advance(d, mean[i], slope[i]);
        flux.mean[i] = m;
        flux.moment[i] = mo;
        if (i + 1 == faces[boundary]) forward[boundary++] = Current();
        if (point < depths.size() && i + 1 == depths[point]) {
          profile[point++] = Current();
        }
      }
    }

    // Towards -x, from the vacuum at x = L: the cell is entered at its right
    // face, so P1 in the cell's own coordinate is -P1 in x.
    std::fill(fPsi.begin(), fPsi.end(), 0.0);
    boundary = faces.size() - 1;
    backward[boundary--] = 0.0;
    for (auto segment = fMesh.segments.rbegin();
         segment != fMesh.segments.rend(); ++segment) {
      const Directions& d = segment->directions;
      for (std::size_t n = 0; n < segment->cells; ++n) {
        --i;
        const auto [m, mo] = Advance(d, mean[i], -slope[i]);
        flux.mean[i] += m;
        flux.moment[i] -= mo;
        if (i == faces[boundary]) backward[boundary--] = Current();
      }
    }
  }

 private:
  // Carries every direction's flux through one cell with the source
  // q + s P1 in the cell's own coordinate; returns the cell's share of the
  // scalar flux's mean and P1 moment. Two directions a step, so that the
  // two sums do not wait on each other.
  std::pair<double, double> Advance(const Directions& d, double q, double s) {
    const std::size_t order = fPsi.size();
    double* psi = fPsi.data();
    const double* a0 = d.a0.data();
    const double* a1 = d.a1.data();
    const double* a2 = d.a2.data();
    const double* wb0 = d.wb0.data();
    const double* wc0 = d.wc0.data();
    double mean0 = 0.0, mean1 = 0.0, moment0 = 0.0, moment1 = 0.0;
    std::size_t j = 0;
    for (; j + 2 <= order; j += 2) {
      const double in0 = psi[j];
      const double in1 = psi[j + 1];
      mean0 += wb0[j] * in0;
      mean1 += wb0[j + 1] * in1;
      moment0 += wc0[j] * in0;
      moment1 += wc0[j + 1] * in1;
      psi[j] = a0[j] * in0 + a1[j] * q + a2[j] * s;
      psi[j + 1] = a0[j + 1] * in1 + a1[j + 1] * q + a2[j + 1] * s;
    }
    if (j < order) {
      const double in = psi[j];
      mean0 += wb0[j] * in;
      moment0 += wc0[j] * in;
      psi[j] = a0[j] * in + a1[j] * q + a2[j] * s;
    }
    return {mean0 + mean1 + d.sumWb1 * q + d.sumWb2 * s,
            moment0 + moment1 + d.sumWc1 * q + d.sumWc2 * s};
  }

  double Current() const {
    double sum = 0.0;
    for (std::size_t j = 0; j < fPsi.size(); ++j) {
      sum += fRule.weights[j] * fRule.nodes[j] * fPsi[j];
    }
    return sum;
  }

  const Mesh& fMesh;
  const QuadratureRule& fRule;
  std::vector<double> fPsi;
};

// Diffusion synthetic acceleration: the correction f solves
// -(1/3) f'' + (1 - c) f = c (change of the scalar flux), with Marshak
// vacuum conditions, by linear finite elements on the cell faces; it is
// added to the new flux's cell means and moments.
class DiffusionCorrection {
 public:
  DiffusionCorrection(const Mesh& mesh, double scatter)
      : fWidth(mesh.width),
        fScatter(scatter),
        fOffDiagonal(mesh.Cells()),
        fFactor(mesh.Cells() + 1),
        fRhs(mesh.Cells() + 1),
        fSolution(mesh.Cells() + 1) {
    const std::size_t cells = mesh.Cells();
    const double diffusion = 1.0 / 3.0;
    const double absorption = 1.0 - scatter;
    std::vector<double> diagonal(cells + 1, 0.0);
    diagonal.front() = 0.5;
    diagonal.back() = 0.5;
    for (std::size_t i = 0; i < cells; ++i) {
      const double h = fWidth[i];
      fOffDiagonal[i] = -diffusion / h + absorption * h / 6.0;
      const double half = diffusion / h + absorption * h / 3.0;
      diagonal[i] += half;
      diagonal[i + 1] += half;
    }
    // Forward elimination of the matrix, once.
    fFactor[0] = diagonal[0];
    for (std::size_t k = 1; k <= cells; ++k) {
      fFactor[k] = diagonal[k] -
                   fOffDiagonal[k - 1] * fOffDiagonal[k - 1] / fFactor[k - 1];
    }
  }

  void Apply(const CellMoments& old, CellMoments& updated) {
    const std::size_t cells = old.mean.size();
    std::fill(fRhs.begin(), fRhs.end(), 0.0);
    for (std::size_t i = 0; i < cells; ++i) {
      const double mean = fScatter * (updated.mean[i] - old.mean[i]);
      const double moment = fScatter * (updated.moment[i] - old.moment[i]);
      // The residual mean + 3 moment P1 against the hat functions.
      fRhs[i] += 0.5 * fWidth[i] * (mean - moment);
      fRhs[i + 1] += 0.5 * fWidth[i] * (mean + moment);
    }
    for (std::size_t k = 1; k <= cells; ++k) {
      fRhs[k] -= fOffDiagonal[k - 1] / fFactor[k - 1] * fRhs[k - 1];
    }
    fSolution[cells] = fRhs[cells] / fFactor[cells];
    for (std::size_t k = cells; k-- > 0;) {
      fSolution[k] =
          (fRhs[k] - fOffDiagonal[k] * fSolution[k + 1]) / fFactor[k];
    }
    for (std::size_t i = 0; i < cells; ++i) {
      updated.mean[i] += 0.5 * (fSolution[i] + fSolution[i + 1]);
      updated.moment[i] += (fSolution[i + 1] - fSolution[i]) / 6.0;
    }
  }

 private:
  const std::vector<double>& fWidth;
  double fScatter;
  std::vector<double> fOffDiagonal;
  std::vector<double> fFactor;
  std::vector<double> fRhs;
  std::vector<double> fSolution;
};

}  // namespace

OrdinatesSolution SolveOrdinates(const Problem& problem,
                                 const OrdinatesSettings& settings) {
  const double c = problem.scatter;
  const int layers = problem.layers;
  // Near mu = 0 the flux varies on the scale of the slab's thickness, near
  // mu = 1 on the scale of 1 / thickness: panels that reach below both.
  const double octaves = std::log2(problem.thickness);
  const int low =
      std::max(settings.lowPanels,
               std::min(kMaxPanels, static_cast<int>(std::ceil(-octaves)) + 4));
  const int high =
      std::max(settings.highPanels, static_cast<int>(std::ceil(octaves)) + 1);
  const QuadratureRule rule =
      GradedGaussLegendre(settings.halfRangeOrder, low, high);
  const Mesh mesh(problem, settings, rule);
  const std::size_t cells = mesh.Cells();

  // The scalar flux of the uncollided beam, e^{-x}: its exact mean and P1
  // moment in each cell.
  CellMoments uncollided(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    double p[4];
    PhiFunctions(mesh.width[i], p);
    const double attenuation = std::exp(-mesh.left[i]);
    uncollided.mean[i] = attenuation * p[1];
    uncollided.moment[i] = attenuation * Response(mesh.width[i]).c0;
  }

  OrdinatesSolution solution;
  solution.forward.assign(static_cast<std::size_t>(layers) + 1, 0.0);
  solution.backward.assign(static_cast<std::size_t>(layers) + 1, 0.0);
  solution.profileForward.assign(mesh.profile.size(), 0.0);
  CellMoments collided(cells);
  CellMoments swept(cells);
  std::vector<double> sourceMean(cells);
  std::vector<double> sourceSlope(cells);
  Sweeper sweeper(mesh, rule);
  std::optional<DiffusionCorrection> correction;
  if (settings.accelerate && c > 0.0 &&
      problem.thickness >= kAccelerationFrom) {
    correction.emplace(mesh, c);
  }

  double previousChange = 0.0;
  double smallestChange = std::numeric_limits<double>::infinity();
  int sinceSmallest = 0;
  for (int iteration = 1; iteration <= settings.maxIterations; ++iteration) {
    // Isotropic emission per unit direction cosine: c/2 times the scalar
    // flux, collided and uncollided, linear in each cell.
    for (std::size_t i = 0; i < cells; ++i) {
      sourceMean[i] = 0.5 * c * (collided.mean[i] + uncollided.mean[i]);
      sourceSlope[i] = 1.5 * c * (collided.moment[i] + uncollided.moment[i]);
    }
    sweeper.Sweep(sourceMean, sourceSlope, swept, solution.forward,
                  solution.backward, solution.profileForward);
    // Balance of the sweep just made, before its flux is corrected.
    double collisions = 0.0;
    for (std::size_t i = 0; i < cells; ++i) {
      collisions += mesh.width[i] * (swept.mean[i] + uncollided.mean[i]);
    }
    solution.absorption = (1.0 - c) * collisions;

    if (correction) correction->Apply(collided, swept);
    // The largest change of the collided flux relative to itself: the
    // uncollided part is exact, and much the larger in a thin slab.
    double change = 0.0;
    for (std::size_t i = 0; i < cells; ++i) {
      const double scale = swept.mean[i];
      if (!(scale > 0.0)) continue;
      change =
          std::max({change, std::fabs(swept.mean[i] - collided.mean[i]) / scale,
                    std::fabs(swept.moment[i] - collided.moment[i]) / scale});
    }
    std::swap(collided, swept);
    solution.iterations = iteration;
    // The change shrinks by about rho per iteration, so what remains is
    // about change rho / (1 - rho).
    const double rho = previousChange > 0.0 ? change / previousChange : 1.0;
    previousChange = change;
    if (change == 0.0 ||
        (rho < 1.0 && change * rho / (1.0 - rho) < settings.tolerance)) {
      solution.converged = true;
      break;
    }
    // Rounding errors grow with the condition of the problem, as L^2 in
    // thick slabs with c near 1, and there the change can stop falling
    // above the tolerance: it has then reached the floor of double
    // precision for this problem.
    if (change < smallestChange) {
      smallestChange = change;
      sinceSmallest = 0;
    } else if (++sinceSmallest >= kStalledIterations &&
               smallestChange < kRoundingFloor) {
      solution.converged = true;
      break;
    }
  }

  for (int k = 0; k <= layers; ++k) {
    solution.forward[k] += std::exp(-problem.LayerThickness() * k);
  }
  for (std::size_t p = 0; p < mesh.profile.size(); ++p) {
    const double x = mesh.Depth(mesh.profile[p]);
    solution.profileDepth.push_back(x);
    solution.profileForward[p] += std::exp(-x);
  }
  solution.transmission = solution.forward.back();
  solution.reflection = solution.backward.front();
  return solution;
}

}  // namespace slabshield
