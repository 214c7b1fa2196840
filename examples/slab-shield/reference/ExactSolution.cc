#include "ExactSolution.hh"

#include <cmath>

namespace slabshield {

namespace {

// sinh(z) / z, without the 0 / 0 at z = 0.
double Sinhc(double z) {
  if (std::fabs(z) < 1e-4) return 1.0 + z * z / 6.0;
  return std::sinh(z) / z;
}

double RodK(double scatter) { return std::sqrt(1.0 - scatter); }

// psi(x) / T at the distance y before the back face: the two-stream equations
// psi+' = -a psi+ + b psi-, psi-' = a psi- - b psi+ (b = c/2), integrated
// back from psi(L) = (T, 0), give psi(x) = T (cosh(ky) + a y S(ky), b y S(ky)).
double ForwardFactor(double y, double scatter) {
  const double k = RodK(scatter);
  return std::cosh(k * y) + (1.0 - 0.5 * scatter) * y * Sinhc(k * y);
}

double BackwardFactor(double y, double scatter) {
  return 0.5 * scatter * y * Sinhc(RodK(scatter) * y);
}

}  // namespace

double RodTransmission(double thickness, double scatter) {
  // psi+(0) = 1 fixes T.
  return 1.0 / ForwardFactor(thickness, scatter);
}

double RodReflection(double thickness, double scatter) {
  return BackwardFactor(thickness, scatter) *
         RodTransmission(thickness, scatter);
}

double RodForwardCurrent(double x, double thickness, double scatter) {
  return ForwardFactor(thickness - x, scatter) *
         RodTransmission(thickness, scatter);
}

double RodBackwardCurrent(double x, double thickness, double scatter) {
  return BackwardFactor(thickness - x, scatter) *
         RodTransmission(thickness, scatter);
}

double AsymptoticAttenuation(Model model, double scatter) {
  if (model == Model::kRod) return RodK(scatter);
  if (!(scatter > 0.0)) return 1.0;
  if (!(scatter < 1.0)) return 0.0;
  // c artanh(k) - k rises from below 0 to +inf on (0, 1): bisect.
  double lo = 0.0;
  double hi = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    if (scatter * std::atanh(mid) < mid) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

bool HasExact(const Problem& problem) {
  return problem.model == Model::kRod || problem.scatter == 0.0;
}

double ExactForwardCurrent(const Problem& problem, double x) {
  if (problem.scatter == 0.0) return std::exp(-x);
  return RodForwardCurrent(x, problem.thickness, problem.scatter);
}

std::optional<ExactAnswer> Exact(const Problem& problem) {
  if (!HasExact(problem)) return std::nullopt;
  const double length = problem.thickness;
  const double c = problem.scatter;
  ExactAnswer exact;
  if (c == 0.0) {
    exact.transmission = std::exp(-length);
    exact.reflection = 0.0;
  } else {
    exact.transmission = RodTransmission(length, c);
    exact.reflection = RodReflection(length, c);
  }
  exact.forward.resize(static_cast<std::size_t>(problem.layers) + 1);
  for (int k = 0; k <= problem.layers; ++k) {
    exact.forward[k] =
        ExactForwardCurrent(problem, k * problem.LayerThickness());
  }
  for (int i = 0; i <= kCurveIntervals; ++i) {
    const double x = length * i / kCurveIntervals;
    exact.curveDepth.push_back(x);
    exact.curveForward.push_back(ExactForwardCurrent(problem, x));
  }
  return exact;
}

double DefaultImportanceRatio(const Problem& problem) {
  return std::exp(AsymptoticAttenuation(problem.model, problem.scatter) *
                  problem.LayerThickness());
}

}  // namespace slabshield
