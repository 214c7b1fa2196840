#ifndef SLABSHIELD_REPORT_HH
#define SLABSHIELD_REPORT_HH

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "ExactSolution.hh"
#include "Problem.hh"
#include "Run.hh"

namespace slabshield {

// Below this many transmitting histories a run's own variance estimate of
// the transmission means little.
inline constexpr std::int64_t kMinScoringHistories = 100;

// One method's result, judged against the exact answer where there is one.
struct MethodSummary {
  MethodResult result;
  // 1 / (R^2 T) from the run's own relative error; NaN when undefined.
  double fom = 0.0;
  // Fewer than kMinScoringHistories histories transmitted.
  bool fewScores = false;
  // (estimate - exact) / sigma, for transmission and reflection.
  std::optional<double> deviation;
  std::optional<double> reflectionDeviation;
  // An analog history transmits 0 or 1, so with the exact T its variance is
  // T(1 - T): the relative error, deviation and figure of merit from it.
  std::optional<double> exactVarianceRelativeError;
  std::optional<double> exactVarianceDeviation;
  std::optional<double> exactVarianceFom;
};

struct Summary {
  Problem problem;
  BiasingParameters biasing;
  std::int64_t histories = 0;
  std::uint32_t seed = 0;
  std::optional<ExactAnswer> exact;
  std::vector<MethodSummary> methods;

  // The analog figure of merit that the biased methods are measured
  // against: analog's own, or the one from the exact variance where its own
  // rests on too few scores. Nothing when analog did not run or neither is
  // sound.
  std::optional<double> AnalogFom() const;
  // Whether AnalogFom comes from the exact variance.
  bool AnalogFomFromExactVariance() const;
};

Summary Summarise(const Problem& problem, const BiasingParameters& biasing,
                  std::int64_t histories, std::uint32_t seed,
                  std::vector<MethodResult> results);

// The human-readable report: problem, transmission and reflection tables,
// notes on unreliable estimates and the gains over analog.
void WriteTable(std::ostream& out, const Summary& summary);

}  // namespace slabshield

#endif
