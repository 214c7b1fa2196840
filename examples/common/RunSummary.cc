/*
 * Computes the figures that judge a run from its error, time and counts. Results that cannot be
 * defined come back as NaN from FigureOfMerit and as empty optionals elsewhere, so callers must
 * test before printing.
 */
#include "RunSummary.hh"

#include <cmath>
#include <limits>

namespace qnexample {

// An error of 0.01 in 100 seconds gives 1 / (0.0001 * 100) = 100. The negated tests also turn NaN
// input into NaN.
double FigureOfMerit(double relativeError, double seconds) {
  if (!(relativeError > 0.0) || !(seconds > 0.0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return 1.0 / (relativeError * relativeError * seconds);
}

std::optional<double> DeviationFrom(double estimate, double exact,
                                    double sigma) {
  if (!(sigma > 0.0)) return std::nullopt;
  return (estimate - exact) / sigma;
}

std::optional<double> Gain(const std::optional<double>& fom,
                           const std::optional<double>& analogFom) {
  if (!fom || !analogFom) return std::nullopt;
  const double gain = *fom / *analogFom;
  // Catches a zero analog figure as well as NaN on either side.
  if (!std::isfinite(gain)) return std::nullopt;
  return gain;
}

RunMerit Judge(double relativeError, double cpuSeconds,
               std::int64_t scoringHistories, bool learnt,
               double learningCpuSeconds) {
  RunMerit merit;
  merit.fom = FigureOfMerit(relativeError, cpuSeconds);
  merit.fewScores = scoringHistories < kMinScoringHistories;
  if (learnt) {
    const double fom =
        FigureOfMerit(relativeError, cpuSeconds + learningCpuSeconds);
    // Stays unset when the error or the summed time allows no figure.
    if (std::isfinite(fom)) merit.fomWithLearning = fom;
  }
  return merit;
}

std::optional<ExactVariance> FromExactVariance(double estimate, double exact,
                                               std::int64_t histories,
                                               double cpuSeconds) {
  const double t = exact;
  if (!(t > 0.0) || histories <= 0) return std::nullopt;
  ExactVariance result;
  // The binomial standard error: t = 0.5 with 100 histories gives 0.05, a relative error of 0.1.
  // At t = 1 it is zero, and both deviation and fom stay unset.
  const double sigma =
      std::sqrt(t * (1.0 - t) / static_cast<double>(histories));
  result.relativeError = sigma / t;
  result.deviation = DeviationFrom(estimate, t, sigma);
  const double fom = FigureOfMerit(sigma / t, cpuSeconds);
  if (std::isfinite(fom)) result.fom = fom;
  return result;
}

}  // namespace qnexample
