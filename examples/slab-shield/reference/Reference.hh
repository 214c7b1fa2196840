#ifndef SLABSHIELD_REFERENCE_HH
#define SLABSHIELD_REFERENCE_HH

#include <optional>

#include "ExactSolution.hh"
#include "Problem.hh"

namespace slabshield {

// The answer the runs are judged against: the closed form where there is one
// (the rod model, and c = 0), else the discrete-ordinates reference for
// isotropic scattering. Nothing if that reference's iteration did not
// converge.
std::optional<ExactAnswer> ReferenceAnswer(const Problem& problem);

}  // namespace slabshield

#endif
