#ifndef SLABSHIELD_DISCRETEORDINATES_HH
#define SLABSHIELD_DISCRETEORDINATES_HH

#include <vector>

#include "Problem.hh"

namespace slabshield {

// How finely the discrete-ordinates solution resolves direction and depth,
// and how far it iterates. The defaults keep its error near 1e-9 of every
// current or below, 2e-9 at 500 mean free paths (docs/slab-shield.md says
// how that was established).
struct OrdinatesSettings {
  // Gauss-Legendre directions on each panel of each half of [-1, 1], and
  // the fewest panels in |mu| < 1/2 and in |mu| > 1/2; thin slabs get more
  // of the first, thick ones more of the second.
  int halfRangeOrder = 8;
  int lowPanels = 8;
  int highPanels = 4;
  // The widest cell, in mean free paths; cells near the faces are finer.
  double maxCellWidth = 0.01;
  // The iteration stops once its estimated remaining error, relative to the
  // collided scalar flux of every cell, is below this; or once rounding
  // keeps its change from falling further, if that is below 1e-10.
  double tolerance = 1e-12;
  int maxIterations = 1000;
  // Diffusion synthetic acceleration of the source iteration.
  bool accelerate = true;
  // Also the current towards +x at the cell faces nearest to this many + 1
  // depths spread evenly over [0, L], for a curve; none when 0.
  int profilePoints = 0;
};

// Per unit current at normal incidence on x = 0. Currents include the
// uncollided beam.
struct OrdinatesSolution {
  double transmission = 0.0;  // leaving through x = L
  double reflection = 0.0;    // leaving through x = 0
  double absorption = 0.0;    // absorbed inside the slab
  // The current crossing boundary k = 0..N (x = k L / N) towards +x and -x.
  std::vector<double> forward;
  std::vector<double> backward;
  // The current towards +x at the depths OrdinatesSettings::profilePoints
  // asks for, from x = 0 to x = L.
  std::vector<double> profileDepth;
  std::vector<double> profileForward;
  int iterations = 0;
  bool converged = false;
};

// The slab3d problem (isotropic scattering, whatever problem.model says) in
// discrete ordinates: the uncollided beam exactly, the collided flux from
// its first-collision source by linear-characteristic sweeps on a mesh
// refined towards the faces, and accelerated source iteration. `problem`
// must lie within the command line's limits (Problem.hh: a thickness in
// (0, 500], 1 to 100000 layers, c in [0, 1]) and `settings` hold positive
// numbers.
OrdinatesSolution SolveOrdinates(const Problem& problem,
                                 const OrdinatesSettings& settings = {});

}  // namespace slabshield

#endif
