/*
 * Turns the finished runs in a Summary into a text table and a JSON document, both built from the
 * same small set of derived figures. Scored decides which detectors count, WorstRelativeError
 * takes the largest error among them, and the smallest figures of merit follow from that error and
 * the CPU time. PredictAnalog fills in the detectors where analog scored too little, so that gains
 * can also be given over a complete analog run. The vectors in a Summary run in parallel: one
 * index d addresses the detectors, each result's flux and scoring, and the exact values when there
 * are any. A figure that cannot be formed is carried as NaN.
 */
#include "Report.hh"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

#include "JsonValues.hh"
#include "QngeombiasVersion.hh"
#include "RunSummary.hh"

namespace voidbench {

using qnexample::FigureOfMerit;
using qnexample::kMinScoringHistories;

namespace {

// Stands for "no value". An ordered comparison with NaN is false, and the searches for a largest
// value below depend on that to accept their first candidate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Pairs of methods are compared where both are at least this good.
constexpr double kComparedError = 0.1;

// The table pads this text to 19 columns, so a longer point pushes the rest of its row to the
// right. The g format keeps it short: 5.0 prints as 5.
std::string Point(const std::array<double, 3>& p) {
  return fmt::format("({:g}, {:g}, {:g})", p[0], p[1], p[2]);
}

// "1.23e+04", or "-" for a number that is not finite.
std::string Sci(double value, int precision = 2) {
  // Catches NaN and infinity alike, so a missing figure shows as a dash in its column.
  if (!std::isfinite(value)) return "-";
  return fmt::format("{:.{}e}", value, precision);
}

// With `sign` set a positive value gets a plus, so 1.5 at precision 2 gives "+1.50". The
// deviations use this to show on which side of the reference they lie.
std::string Fixed(double value, int precision, bool sign = false) {
  if (!std::isfinite(value)) return "-";
  return sign ? fmt::format("{:+.{}f}", value, precision)
              : fmt::format("{:.{}f}", value, precision);
}

// Gives NaN unless both values are finite and the divisor is positive. A gain over a missing or
// zero analog figure therefore prints as "-" and never divides by zero.
double Ratio(double a, double b) {
  return std::isfinite(a) && std::isfinite(b) && b > 0.0 ? a / b : kNaN;
}

// Signed distance from the reference in standard deviations: a mean of 1.05 against 1.00 with
// sigma 0.025 gives +2. A zero sigma gives NaN, as there is no scale to measure by.
double DevSigma(const Estimate& e, double exact) {
  return e.sigma > 0.0 ? (e.mean - exact) / e.sigma : kNaN;
}

}  // namespace

// The pointer leads into `results`, so it holds only while that vector is left unchanged. It is
// null when the method was not run, which callers must check.
const MethodResult* Summary::Find(Method method) const {
  for (const MethodResult& result : results) {
    if (result.method == method) return &result;
  }
  return nullptr;
}

// Asks only for a finite relative error, not for Scored. A detector with a handful of scoring
// histories thus still shows a figure here while being left out of the global measures.
double DetectorFom(const MethodResult& result, std::size_t detector) {
  const double r = result.flux[detector].RelativeError();
  return std::isfinite(r) ? FigureOfMerit(r, result.cpuSeconds) : kNaN;
}

// Differs from DetectorFom only in the time charged: the run's CPU seconds plus those spent
// learning.
double DetectorFomWithLearning(const MethodResult& result,
                               std::size_t detector) {
  const double r = result.flux[detector].RelativeError();
  return std::isfinite(r)
             ? FigureOfMerit(r, result.cpuSeconds + result.learningCpuSeconds)
             : kNaN;
}

// The count is tested as well as the error, because a few lucky histories can give a finite error
// that says little. `scoring` and `flux` must have the same length.
bool Scored(const MethodResult& result, std::size_t detector) {
  return result.scoring[detector] >= kMinScoringHistories &&
         std::isfinite(result.flux[detector].RelativeError());
}

// The negated comparison lets the first scored detector replace the initial NaN; a plain r > worst
// would never do so. Scored errors of 0.05, 0.12 and 0.08 take `worst` from NaN to 0.05 and 0.12,
// where it stays.
double WorstRelativeError(const MethodResult& result) {
  double worst = kNaN;
  for (std::size_t d = 0; d < result.flux.size(); ++d) {
    const double r = result.flux[d].RelativeError();
    if (Scored(result, d) && !(r <= worst)) worst = r;
  }
  return worst;
}

// Zero means the global measures cover the whole set of detectors. Any other count puts a star on
// the method's worst error in the table and, for analog, calls for a prediction.
int UnscoredDetectors(const MethodResult& result) {
  int unscored = 0;
  for (std::size_t d = 0; d < result.flux.size(); ++d) {
    if (!Scored(result, d)) ++unscored;
  }
  return unscored;
}

// All detectors of a run share one CPU time, so the one with the largest error also has the
// smallest figure of merit and no second search is needed.
double SmallestFom(const MethodResult& result) {
  return FigureOfMerit(WorstRelativeError(result), result.cpuSeconds);
}

double SmallestFomWithLearning(const MethodResult& result) {
  return FigureOfMerit(WorstRelativeError(result),
                       result.cpuSeconds + result.learningCpuSeconds);
}

// Goes through the detectors by the index of `a`, so `b` must hold the same detectors in the same
// order.
double LargestDeviation(const MethodResult& a, const MethodResult& b,
                        double maxError) {
  double largest = kNaN;
  for (std::size_t d = 0; d < a.flux.size(); ++d) {
    const Estimate& ea = a.flux[d];
    const Estimate& eb = b.flux[d];
    // Written as a negated "both below" so that a NaN error, for which the comparison is false,
    // also skips the detector.
    if (!(ea.RelativeError() < maxError && eb.RelativeError() < maxError)) {
      continue;
    }
    // The sigmas add in quadrature, as for independent estimates: 0.03 and 0.04 combine to 0.05,
    // so means 0.1 apart deviate by 2. When both sigmas are zero the deviation is set to 0 to
    // avoid the division.
    const double sigma = std::hypot(ea.sigma, eb.sigma);
    const double dev = sigma > 0.0 ? std::fabs(ea.mean - eb.mean) / sigma : 0.0;
    if (!(dev <= largest)) largest = dev;
  }
  return largest;
}

// Works in two passes: the first takes k from the detectors analog scored, the second builds one
// error per detector, measured or predicted, and tracks the worst of them.
std::optional<AnalogPrediction> PredictAnalog(const Summary& summary) {
  const MethodResult* analog = summary.Find(Method::kAnalog);
  if (!analog || UnscoredDetectors(*analog) == 0) return std::nullopt;
  const double n = static_cast<double>(analog->histories);
  std::vector<double> ks;
  for (std::size_t d = 0; d < analog->flux.size(); ++d) {
    const Estimate& e = analog->flux[d];
    if (Scored(*analog, d) && e.mean > 0.0) {
      // Sigma belongs to the mean over n histories, so sigma squared times n gives back the
      // variance of one history's score; adding the squared mean makes it the second moment. With
      // mean 0.01, sigma 0.001 and n = 10000 this is (0.01 + 0.0001) / 0.01 = 1.01.
      ks.push_back((e.sigma * e.sigma * n + e.mean * e.mean) / e.mean);
    }
  }
  // With no scored detector of positive mean there is no k to scale by, and the median below would
  // index an empty vector.
  if (ks.empty()) return std::nullopt;
  std::sort(ks.begin(), ks.end());
  AnalogPrediction p;
  // The median keeps one badly estimated detector from setting k. For an even count this takes the
  // upper of the two middle values: the third of four.
  p.k = ks[ks.size() / 2];
  p.worst = kNaN;
  for (std::size_t d = 0; d < analog->flux.size(); ++d) {
    double r = analog->flux[d].RelativeError();
    bool predicted = false;
    // Looks among the other methods for the scored estimate with the smallest error. The NaN start
    // accepts the first candidate, and on a tie the earlier method stays.
    if (!Scored(*analog, d)) {
      double best = kNaN;
      double flux = kNaN;
      for (const MethodResult& other : summary.results) {
        const double e = other.flux[d].RelativeError();
        if (&other != analog && Scored(other, d) && !(e >= best)) {
          best = e;
          flux = other.flux[d].mean;
        }
      }
      // With variance k times flux per history, the relative error of the mean is sqrt(k / (flux
      // n)): k = 100, flux 1e-4 and n = 1e8 give 0.1. If no method scored here, flux is still NaN,
      // fails the test and leaves the error NaN.
      r = flux > 0.0 ? std::sqrt(p.k / (flux * n)) : kNaN;
      // Set even when no flux was found, so the flag means "not measured by analog" and not "a
      // number is available".
      predicted = true;
    }
    p.relativeError.push_back(r);
    p.predicted.push_back(predicted);
    // The finite test is needed because the negated comparison alone would let a NaN error
    // overwrite the worst value found so far.
    if (std::isfinite(r) && !(r <= p.worst)) p.worst = r;
  }
  p.smallestFom = FigureOfMerit(p.worst, analog->cpuSeconds);
  return p;
}

// Sections follow in a fixed order: settings, one block per detector line, global measures, analog
// prediction, comparison with the exact values or between methods, weight balance, biasing audit
// and learning runs.
void WriteTable(std::ostream& out, const Summary& summary) {
  const Settings& s = summary.settings;
  const Problem problem(s.problem, s.c);
  // Whether exact values are present, not the case itself, switches the extra columns on. When
  // present there must be one per detector, since they are indexed by d below.
  const bool exact = !summary.exact.empty();
  fmt::print(out, "{}\n", problem.Title());
  fmt::print(out,
             "voxels of {:g} cm ({} x {} x {}), detector cubes of {:g} cm, "
             "seed {}\n",
             s.voxelSide, summary.voxelCounts[0], summary.voxelCounts[1],
             summary.voxelCounts[2], s.detectorSide, s.seed);
  // A positive time takes precedence over the number of histories; WriteJson makes the same
  // choice.
  if (s.seconds > 0.0) {
    fmt::print(out, "{:g} CPU s per method", s.seconds);
  } else {
    fmt::print(out, "{} histories per method", s.histories);
  }
  fmt::print(out,
             "; learning: {} runs of {}, aim {}, scored in cubes of {:g} cm\n"
             "weight windows: upper factor {:g}, survival factor {:g}, "
             "roulette limit {}; split limits {} per split, {} per history\n",
             s.learning.iterations,
             s.learning.seconds > 0.0
                 ? fmt::format("{:g} CPU s", s.learning.seconds)
                 : fmt::format("{} histories", s.learning.histories),
             AimName(s.learning.aim), s.learning.detectorSide,
             s.biasing.upperFactor, s.biasing.survivalFactor,
             s.biasing.rouletteLimit, s.biasing.maxSplit,
             s.biasing.maxHistoryCopies);
  if (!summary.windowsFile.empty()) {
    fmt::print(out, "weight windows loaded from {}\n", summary.windowsFile);
  }

  // Per detector line.
  std::string set;
  for (std::size_t d = 0; d < summary.detectors.size(); ++d) {
    const DetectorPoint& point = summary.detectors[d];
    // A header is printed whenever the line name changes, so the detectors of one line must stand
    // next to each other or their header would repeat. The column widths here must match those of
    // the rows below.
    if (point.set != set) {
      set = point.set;
      fmt::print(out, "\nLine {}: flux per cm^2 per s\n{:<19}", set, "point");
      if (exact) {
        fmt::print(out, "{:>11} {:>11} {:>8}", "exact", "cube", "cube-pt");
      }
      for (const MethodResult& r : summary.results) {
        fmt::print(out, " {:>13} {:>7}", MethodName(r.method), "rel.err");
        if (exact) fmt::print(out, " {:>6}", "dev/σ");
        fmt::print(out, " {:>8}", "FOM");
      }
      fmt::print(out, "\n");
    }
    fmt::print(out, "{:<19}", Point(point.point));
    if (exact) {
      const ExactValue& e = summary.exact[d];
      // The last column is the percentage by which the cube average differs from the point value:
      // 1.002 against 1.000 gives 0.200%.
      fmt::print(out, "{:>11} {:>11} {:>8}", Sci(e.point, 4), Sci(e.cube, 4),
                 Fixed(100.0 * (e.cube / e.point - 1.0), 3) + "%");
    }
    for (const MethodResult& r : summary.results) {
      const Estimate& e = r.flux[d];
      fmt::print(out, " {:>13} {:>7}", Sci(e.mean, 4),
                 Fixed(e.RelativeError(), 4));
      if (exact) {
        // Measured from the cube average and not the point value, because the track length tally
        // averages over the cube; the point value would add a bias that is no error of the method.
        fmt::print(out, " {:>6}",
                   Fixed(DevSigma(e, summary.exact[d].cube), 2, true));
      }
      fmt::print(out, " {:>8}", Sci(DetectorFom(r, d)));
    }
    fmt::print(out, "\n");
  }

  // The global measures.
  const MethodResult* analog = summary.Find(Method::kAnalog);
  fmt::print(out,
             "\nOver all {} detectors: the worst relative error and the "
             "smallest figure of merit, and its gain over analog's\n",
             summary.detectors.size());
  fmt::print(out,
             "{:<14}{:>11}{:>9}{:>9}{:>9}{:>9}{:>10}{:>8}{:>10}{:>8}{:>12}\n",
             "method", "histories", "CPU s", "wall s", "learn s", "worst",
             "min FOM", "gain", "FOM+learn", "gain", "crossings/s");
  bool unscored = false;
  for (const MethodResult& r : summary.results) {
    // Both gain columns divide by analog's figure for its run alone. Analog's own row shows 1.0,
    // and without an analog run the gains print as "-".
    const double analogFom = analog ? SmallestFom(*analog) : kNaN;
    const bool starred = UnscoredDetectors(r) > 0;
    unscored = unscored || starred;
    fmt::print(out,
               "{:<14}{:>11}{:>9}{:>9}{:>9}{:>9}{:>10}{:>8}{:>10}{:>8}{:>12}\n",
               MethodName(r.method), r.histories, Fixed(r.cpuSeconds, 2),
               Fixed(r.wallSeconds, 2), Fixed(r.learningCpuSeconds, 2),
               Fixed(WorstRelativeError(r), 4) + (starred ? "*" : ""),
               Sci(SmallestFom(r)), Fixed(Ratio(SmallestFom(r), analogFom), 1),
               Sci(SmallestFomWithLearning(r)),
               Fixed(Ratio(SmallestFomWithLearning(r), analogFom), 1),
               Sci(Ratio(static_cast<double>(r.crossings), r.cpuSeconds)));
  }
  // Explains the stars, one note per method that has any. Detectors left out can only hide a
  // larger error, so analog's figure of merit is at best too high, hence the remark about lower
  // bounds.
  if (unscored) {
    for (const MethodResult& r : summary.results) {
      const int n = UnscoredDetectors(r);
      if (n == 0) continue;
      fmt::print(out,
                 "* {}: fewer than {} scoring histories at {} of {} "
                 "detectors; its worst error and smallest figure of merit are "
                 "over the others{}.\n",
                 MethodName(r.method), kMinScoringHistories, n, r.flux.size(),
                 r.method == Method::kAnalog
                     ? " (so the gains over it are lower bounds)"
                     : "");
    }
  }
  if (const std::optional<AnalogPrediction> p = PredictAnalog(summary)) {
    // Dereferencing is sound here because PredictAnalog returns a value only when Find has found
    // analog.
    const MethodResult& a = *summary.Find(Method::kAnalog);
    int predicted = 0;
    for (bool b : p->predicted) predicted += b ? 1 : 0;
    fmt::print(out,
               "With analog's error at those {} detectors predicted from its "
               "second moment per unit flux (k = {:.0f}, the median over the "
               "detectors it scored) and the best estimate of the flux there: "
               "analog's worst relative error {}, smallest figure of merit "
               "{}; the gains over it:\n",
               predicted, p->k, Fixed(p->worst, 4), Sci(p->smallestFom));
    for (const MethodResult& r : summary.results) {
      // Compares addresses to leave analog out, since `a` refers to an element of the same vector.
      if (&r == &a) continue;
      fmt::print(out, "  {:<14}{} times, {} counting its learning\n",
                 MethodName(r.method),
                 Fixed(Ratio(SmallestFom(r), p->smallestFom), 1),
                 Fixed(Ratio(SmallestFomWithLearning(r), p->smallestFom), 1));
    }
  }
  if (exact) {
    double worstDev = 0.0;
    double worstCube = 0.0;
    for (std::size_t d = 0; d < summary.exact.size(); ++d) {
      // std::fmax returns the other operand when one is NaN, so a ratio that cannot be formed does
      // not wipe out the maximum.
      worstCube = std::fmax(
          worstCube,
          std::fabs(summary.exact[d].cube / summary.exact[d].point - 1.0));
    }
    fmt::print(out,
               "\nThe exact column is the uncollided flux averaged over each "
               "cube, which the track length estimates; the cube differs "
               "from the point value by at most {:.3f}%.\n",
               100.0 * worstCube);
    for (const MethodResult& r : summary.results) {
      // Reset for each method; otherwise a later method would inherit the deviation of an earlier
      // one.
      worstDev = 0.0;
      for (std::size_t d = 0; d < r.flux.size(); ++d) {
        const double dev = DevSigma(r.flux[d], summary.exact[d].cube);
        // A detector whose sigma is zero has a NaN deviation and is passed over.
        if (std::isfinite(dev)) worstDev = std::fmax(worstDev, std::fabs(dev));
      }
      fmt::print(out,
                 "  {:<14}largest |dev/σ| from the exact cube average {:.2f}\n",
                 MethodName(r.method), worstDev);
    }
  } else if (summary.results.size() > 1) {
    fmt::print(out,
               "\nNo closed form in case ii: the methods against each other "
               "where both have relative error below {:g}%.\n",
               100.0 * kComparedError);
    for (std::size_t i = 0; i < summary.results.size(); ++i) {
      // Starting at i + 1 compares each pair once and no method with itself: three methods give
      // the pairs 0-1, 0-2 and 1-2.
      for (std::size_t j = i + 1; j < summary.results.size(); ++j) {
        fmt::print(out, "  {} against {}: largest |dev/σ| {}\n",
                   MethodName(summary.results[i].method),
                   MethodName(summary.results[j].method),
                   Fixed(LargestDeviation(summary.results[i],
                                          summary.results[j], kComparedError),
                         2));
      }
    }
  }

  fmt::print(out,
             "\nWeight balance: the source weight against the weight leaked "
             "and absorbed (implicit capture absorbs what it removes).\n");
  fmt::print(out, "{:<14}{:>13}{:>13}{:>13}{:>14}{:>8}\n", "method", "source",
             "leaked", "absorbed", "out - source", "dev/σ");
  for (const MethodResult& r : summary.results) {
    // Leakage and absorption are kept as means per history, while the balance holds totals.
    // Multiplying by n puts them on the same footing: a mean of 0.25 over 1000 histories is a
    // weight of 250.
    const double n = static_cast<double>(r.histories);
    fmt::print(out, "{:<14}{:>13}{:>13}{:>13}{:>14}{:>8}\n",
               MethodName(r.method), Sci(r.balance.GetWeightIn(), 4),
               Sci(r.leakage.mean * n, 4), Sci(r.absorption.mean * n, 4),
               fmt::format("{:+.4e}",
                           r.balance.GetWeightOut() - r.balance.GetWeightIn()),
               Fixed(r.balance.GetZScore(), 2, true));
  }
  fmt::print(out,
             "\nEvery biasing decision: the weight before it against the "
             "weight after it; what the split limits did.\n");
  for (const MethodResult& r : summary.results) {
    // fmt::streamed prints the audit through its stream operator, which is what fmt/ostream.h is
    // included for.
    fmt::print(out, "  {:<14}{}", MethodName(r.method),
               fmt::streamed(r.decisions));
    fmt::print(out,
               "  {:<14}capped {} decisions, refused {} splits in {} "
               "histories\n",
               "", r.cappedDecisions, r.refusedDecisions, r.historiesAtBudget);
  }
  for (const MethodResult& r : summary.results) {
    // Methods without learning runs, such as analog or windows loaded from a file, get no section.
    if (r.learning.empty()) continue;
    fmt::print(out, "\n{}: learnt in {} runs from an analog start:\n",
               MethodName(r.method), r.learning.size());
    for (std::size_t k = 0; k < r.learning.size(); ++k) {
      const LearningRun& run = r.learning[k];
      fmt::print(out,
                 "  run {}: {} histories, {:.2f} CPU s, {} by {}, {} voxels "
                 "estimated, flux in {} of {} cubes\n",
                 k + 1, run.histories, run.cpuSeconds,
                 r.method == Method::kWeightWindow ? "windows" : "importances",
                 run.byScores ? "S/W" : "W/N", run.voxelsEstimated,
                 run.detectorsEstimated, summary.detectors.size());
    }
  }
}

// Takes its figures from the same functions as WriteTable, so the two reports agree, but stores
// them unrounded.
void WriteJson(std::ostream& out, const Summary& summary) {
  using json = qnexample::Json;
  const Settings& s = summary.settings;
  const Problem problem(s.problem, s.c);
  const MethodResult* analog = summary.Find(Method::kAnalog);
  json report;
  report["program"] = "qn-void-benchmark";
  report["version"] = QNGEOMBIAS_VERSION_STRING;
  report["problem"] = s.problem;
  report["case"] = CaseName(s.c);
  report["title"] = problem.Title();
  report["size_cm"] = problem.Size();
  report["voxel_cm"] = s.voxelSide;
  report["voxels"] = summary.voxelCounts;
  report["detector_cm"] = s.detectorSide;
  report["seed"] = s.seed;
  // Only the limit in force is written, so a reader can tell from the key present how the run was
  // bounded.
  if (s.seconds > 0.0) {
    report["seconds"] = s.seconds;
  } else {
    report["histories"] = s.histories;
  }
  report["learning"] = {{"iterations", s.learning.iterations},
                        {"histories", s.learning.histories},
                        {"seconds", s.learning.seconds},
                        {"aim", AimName(s.learning.aim)},
                        {"detector_cm", s.learning.detectorSide}};
  json regions = json::array();
  regions.push_back({{"region", "source"},
                     {"lo", problem.SourceBox().lo},
                     {"hi", problem.SourceBox().hi}});
  // Lists only the source and void boxes; the shield gets no entry of its own.
  for (const Box& box : problem.Voids()) {
    regions.push_back({{"region", "void"}, {"lo", box.lo}, {"hi", box.hi}});
  }
  report["regions"] = regions;
  // `methods` is an object looked up by name, so the order in which the results came is kept
  // separately in this array.
  json order = json::array();
  json methods = json::object();
  for (const MethodResult& r : summary.results) {
    order.push_back(MethodName(r.method));
    const double analogFom = analog ? SmallestFom(*analog) : kNaN;
    json m;
    m["histories"] = r.histories;
    m["cpu_seconds"] = r.cpuSeconds;
    m["wall_seconds"] = r.wallSeconds;
    m["learning_cpu_seconds"] = r.learningCpuSeconds;
    m["learning_histories"] = r.learningHistories;
    json runs = json::array();
    for (const LearningRun& run : r.learning) {
      runs.push_back({{"histories", run.histories},
                      {"by_scores", run.byScores},
                      {"voxels_estimated", run.voxelsEstimated},
                      {"detectors_estimated", run.detectorsEstimated},
                      {"cpu_seconds", run.cpuSeconds}});
    }
    m["learning_runs"] = runs;
    m["worst_rel_error"] = WorstRelativeError(r);
    m["unscored_detectors"] = UnscoredDetectors(r);
    m["smallest_fom"] = SmallestFom(r);
    m["smallest_fom_with_learning"] = SmallestFomWithLearning(r);
    m["gain"] = Ratio(SmallestFom(r), analogFom);
    m["gain_with_learning"] = Ratio(SmallestFomWithLearning(r), analogFom);
    m["crossings"] = r.crossings;
    m["crossings_per_second"] =
        Ratio(static_cast<double>(r.crossings), r.cpuSeconds);
    m["tracked"] = r.tracked;
    m["balance"] = {
        {"source", r.balance.GetWeightIn()},
        {"out", r.balance.GetWeightOut()},
        {"leaked", r.leakage.mean * static_cast<double>(r.histories)},
        {"absorbed", r.absorption.mean * static_cast<double>(r.histories)},
        {"z", r.balance.GetZScore()}};
    m["audit"] = {{"decisions", r.decisions.GetDecisions()},
                  {"weight_in", r.decisions.GetWeightIn()},
                  {"weight_out", r.decisions.GetWeightOut()},
                  {"z", r.decisions.GetZScore()}};
    m["split_limit"] = {{"capped", r.cappedDecisions},
                        {"refused", r.refusedDecisions},
                        {"histories_at_budget", r.historiesAtBudget}};
    // These keys are left out when the method has no such values, so a reader must test for them.
    if (!r.lowerWeights.empty()) m["lower_weights"] = r.lowerWeights;
    if (!r.importances.empty()) m["importances"] = r.importances;
    methods[MethodName(r.method)] = m;
  }
  // The whole "analog_predicted" object is missing when there is nothing to predict.
  if (const std::optional<AnalogPrediction> p = PredictAnalog(summary)) {
    json predicted;
    predicted["k"] = p->k;
    predicted["worst_rel_error"] = qnexample::Value(p->worst);
    predicted["smallest_fom"] = qnexample::Value(p->smallestFom);
    json errors = json::array();
    // Writes an entry for each detector, even one without a number, so positions stay in step with
    // the "detectors" array.
    for (std::size_t d = 0; d < p->relativeError.size(); ++d) {
      errors.push_back(qnexample::Value(p->relativeError[d]));
    }
    predicted["rel_error"] = errors;
    json gains = json::object();
    for (const MethodResult& r : summary.results) {
      if (r.method == Method::kAnalog) continue;
      gains[MethodName(r.method)] = {
          {"gain", qnexample::Value(Ratio(SmallestFom(r), p->smallestFom))},
          {"gain_with_learning",
           qnexample::Value(
               Ratio(SmallestFomWithLearning(r), p->smallestFom))}};
    }
    predicted["gains"] = gains;
    report["analog_predicted"] = predicted;
  }
  report["method_order"] = order;
  report["methods"] = methods;
  json detectors = json::array();
  for (std::size_t d = 0; d < summary.detectors.size(); ++d) {
    json detector;
    detector["set"] = summary.detectors[d].set;
    detector["point"] = summary.detectors[d].point;
    if (!summary.exact.empty()) {
      detector["exact_point"] = summary.exact[d].point;
      detector["exact_cube"] = summary.exact[d].cube;
    }
    json byMethod = json::object();
    for (const MethodResult& r : summary.results) {
      const Estimate& e = r.flux[d];
      json m = {{"estimate", e.mean},
                {"sigma", e.sigma},
                {"rel_error", e.RelativeError()},
                {"fom", DetectorFom(r, d)},
                {"fom_with_learning", DetectorFomWithLearning(r, d)},
                {"scoring_histories", r.scoring[d]}};
      // The gain at one detector compares the runs alone and does not ask whether either method is
      // Scored there; "scoring_histories" beside it shows how far to trust it.
      if (analog) {
        m["gain"] = Ratio(DetectorFom(r, d), DetectorFom(*analog, d));
      }
      if (!summary.exact.empty()) {
        m["dev_sigma"] = DevSigma(e, summary.exact[d].cube);
      }
      byMethod[MethodName(r.method)] = m;
    }
    detector["methods"] = byMethod;
    detectors.push_back(detector);
  }
  report["detectors"] = detectors;
  qnexample::WriteJsonDocument(out, report);
}

}  // namespace voidbench
