/*
 * Picks the closed form or the iterative solver and recasts the latter's result as an ExactAnswer,
 * so callers read both alike.
 */
#include "Reference.hh"

#include <utility>

#include "DiscreteOrdinates.hh"

namespace slabshield {

std::optional<ExactAnswer> ReferenceAnswer(const Problem& problem) {
  if (HasExact(problem)) return Exact(problem);
  OrdinatesSettings settings;
  // Asks for the closed form's 301 depths, but the solver reports at its nearest cell faces, so
  // curveDepth may be slightly uneven.
  settings.profilePoints = kCurveIntervals;
  OrdinatesSolution solution = SolveOrdinates(problem, settings);
  if (!solution.converged) return std::nullopt;
  ExactAnswer answer;
  answer.source = ExactSource::kDiscreteOrdinates;
  answer.transmission = solution.transmission;
  answer.reflection = solution.reflection;
  // Moving is fine as solution is local; its backward currents and absorption have no field here
  // and are dropped.
  answer.forward = std::move(solution.forward);
  answer.curveDepth = std::move(solution.profileDepth);
  answer.curveForward = std::move(solution.profileForward);
  return answer;
}

}  // namespace slabshield
