#ifndef SLABSHIELD_REPORT_HH
#define SLABSHIELD_REPORT_HH

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ExactSolution.hh"
#include "Problem.hh"
#include "Reference.hh"
#include "Run.hh"
#include "RunSummary.hh"
#include "Text.hh"

namespace slabshield {

// Below this many transmitting histories a run's own variance estimate of
// the transmission means little.
using qnexample::kMinScoringHistories;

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
  // For a method that learns its windows first, 1 / (R^2 T) with T the CPU
  // time of the learning and of the run; nothing when undefined.
  std::optional<double> fomWithLearning;
};

struct Summary {
  Problem problem;
  BiasingParameters biasing;
  std::int64_t histories = 0;
  std::uint32_t seed = 0;
  // What the runs are judged against.
  std::optional<ExactAnswer> exact;
  std::vector<MethodSummary> methods;
  // The biasing files the importances and the windows were loaded from;
  // empty where they follow from the parameters.
  std::string importancesFile;
  std::string windowsFile;

  // The analog figure of merit that the biased methods are measured
  // against: analog's own, or the one from the exact variance where its own
  // rests on too few scores. Nothing when analog did not run or neither is
  // sound.
  std::optional<double> AnalogFom() const;
  // Whether AnalogFom comes from the exact variance.
  bool AnalogFomFromExactVariance() const;
  // A biased method's figure of merit over AnalogFom. Nothing for analog,
  // without an analog figure, or when the method's own figure is undefined
  // or rests on too few scores.
  std::optional<double> GainOverAnalog(const MethodSummary& method) const;
  // The same with the learning's cost counted; nothing also for a method
  // that learns nothing.
  std::optional<double> GainWithLearning(const MethodSummary& method) const;
};

// Judges each run against `exact`; nothing there, no judgement.
Summary Summarise(const Problem& problem, const BiasingParameters& biasing,
                  std::int64_t histories, std::uint32_t seed,
                  std::vector<MethodResult> results,
                  std::optional<ExactAnswer> exact);
// Judges each run against ReferenceAnswer(problem), which for isotropic
// scattering solves the problem in discrete ordinates first.
Summary Summarise(const Problem& problem, const BiasingParameters& biasing,
                  std::int64_t histories, std::uint32_t seed,
                  std::vector<MethodResult> results);

// A weight balance or an audit of decisions further out than this many
// standard deviations: the game does not conserve weight, and its answers
// cannot be trusted.
inline constexpr double kConservationLimit = 5.0;
// The exit status of a run where some method's game lost or made weight.
inline constexpr int kWeightNotConserved = 3;

// Whether the weight balance and the audit of a run's decisions lie within
// kConservationLimit standard deviations.
bool ConservesWeight(const MethodResult& run);
// The methods whose weight balance or audit of decisions lies beyond
// kConservationLimit standard deviations; empty when every game conserves
// weight.
std::vector<Method> WeightNotConserved(const Summary& summary);

// The lines of the report are at most this many columns wide.
using qnexample::kReportWidth;

// The human-readable report: problem, transmission and reflection tables
// (with a line on the exact column where it is not a closed form), notes on
// unreliable estimates and on weight not conserved, the weight balance, the
// audit of the decisions and the gains over analog. Every column has one
// number format, wide enough for any value the limits allow.
void WriteTable(std::ostream& out, const Summary& summary);

}  // namespace slabshield

#endif
