#ifndef SLABSHIELD_EXACTSOLUTION_HH
#define SLABSHIELD_EXACTSOLUTION_HH

#include <optional>
#include <vector>

#include "Problem.hh"

namespace slabshield {

// The rod model's two-stream solution for a unit current falling on x = 0 of
// a slab [0, L] with scattering ratio c (docs/slab-shield.md derives it).
// With kappa = sqrt(1 - c), a = 1 - c/2, y = L - x and S(z) = sinh(z) / z:
//   T       = 1 / (cosh(kappa L) + a L S(kappa L))
//   R       = (c/2) L S(kappa L) T
//   psi+(x) = T (cosh(kappa y) + a y S(kappa y)),
//   psi-(x) = T (c/2) y S(kappa y).
// psi+(x) is the mean weight per source particle that crosses the plane x
// towards +x, psi-(x) the weight that crosses it towards -x.
double RodTransmission(double thickness, double scatter);
double RodReflection(double thickness, double scatter);
double RodForwardCurrent(double x, double thickness, double scatter);
double RodBackwardCurrent(double x, double thickness, double scatter);

// The attenuation per mean free path of the flux deep inside the slab:
// kappa = sqrt(1 - c) for the rod model; for isotropic scattering the root
// kappa in (0, 1) of c artanh(kappa) / kappa = 1. 1 for a pure absorber, 0
// without absorption.
double AsymptoticAttenuation(Model model, double scatter);

// The default importance ratio: the expected attenuation over one layer,
// e^(kappa L / N).
double DefaultImportanceRatio(const Problem& problem);

// Where an answer comes from: a closed form, or the discrete-ordinates
// reference of isotropic scattering (DiscreteOrdinates.hh).
enum class ExactSource { kClosedForm, kDiscreteOrdinates };

// A curve of the forward weight has this many intervals over [0, L].
inline constexpr int kCurveIntervals = 300;

// The answers the runs are judged against.
struct ExactAnswer {
  ExactSource source = ExactSource::kClosedForm;
  double transmission = 0.0;
  double reflection = 0.0;
  // The mean weight crossing boundary k = 0..N (at x = k L / N) towards +x.
  std::vector<double> forward;
  // The same at depths from x = 0 to x = L, for a curve.
  std::vector<double> curveDepth;
  std::vector<double> curveForward;
};

// The answers that have a closed form: the rod model at any c, and a pure
// absorber (c = 0) in either model, where T = e^{-L} and R = 0; the curve at
// kCurveIntervals + 1 evenly spaced depths.

bool HasExact(const Problem& problem);
std::optional<ExactAnswer> Exact(const Problem& problem);
// The exact mean weight crossing the plane x towards +x; HasExact must hold.
double ExactForwardCurrent(const Problem& problem, double x);

}  // namespace slabshield

#endif
