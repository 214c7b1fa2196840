#ifndef QNEXAMPLE_RUNSUMMARY_HH
#define QNEXAMPLE_RUNSUMMARY_HH

#include <cstdint>
#include <optional>

namespace qnexample {

// Below this many scoring histories a run's own variance estimate means
// little.
inline constexpr std::int64_t kMinScoringHistories = 100;

// 1 / (R^2 T); NaN where R or T is not positive.
double FigureOfMerit(double relativeError, double seconds);

// (estimate - exact) / sigma; nothing where sigma is not positive.
std::optional<double> DeviationFrom(double estimate, double exact,
                                    double sigma);

// A figure of merit over analog's; nothing where either is missing or the
// ratio is not finite.
std::optional<double> Gain(const std::optional<double>& fom,
                           const std::optional<double>& analogFom);

// An estimate's figures from its run: the figure of merit from the run's own
// relative error, whether too few histories scored for it, and, for a run
// that learnt first, the figure of merit counting the learning's CPU time.
struct RunMerit {
  double fom = 0.0;
  bool fewScores = false;
  std::optional<double> fomWithLearning;
};
RunMerit Judge(double relativeError, double cpuSeconds,
               std::int64_t scoringHistories, bool learnt,
               double learningCpuSeconds);

// An analog run scores 0 or 1 per history, so with the exact mean T its
// variance is T(1 - T): the relative error, deviation and figure of merit
// from it. Nothing where T is not in (0, 1] or there are no histories.
struct ExactVariance {
  double relativeError = 0.0;
  std::optional<double> deviation;
  std::optional<double> fom;
};
std::optional<ExactVariance> FromExactVariance(double estimate, double exact,
                                               std::int64_t histories,
                                               double cpuSeconds);

}  // namespace qnexample

#endif
