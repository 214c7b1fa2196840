#include "Report.hh"

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace slabshield {

namespace {

std::string Number(const char* format, double value) {
  if (!std::isfinite(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Optional(const char* format, const std::optional<double>& value) {
  return value ? Number(format, *value) : "-";
}

// Four decimals, or three digits where that would run long.
std::string RelativeError(double value) {
  return Number(std::fabs(value) < 10.0 ? "%.4f" : "%.3g", value);
}

std::string Marked(std::string text, bool mark) {
  return mark && text != "-" ? text + "*" : text;
}

// Deviation of an estimate from the exact value in units of `sigma`.
std::optional<double> Deviation(double estimate, double exact, double sigma) {
  if (!(sigma > 0.0)) return std::nullopt;
  return (estimate - exact) / sigma;
}

bool HasBiasedMethod(const Summary& summary) {
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method != Method::kAnalog) return true;
  }
  return false;
}

const MethodSummary* FindAnalog(const Summary& summary) {
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method == Method::kAnalog) return &method;
  }
  return nullptr;
}

// Rows are built with snprintf widths, so the one non-ASCII header letter
// goes in after padding.
std::string Header(const char* format, const char* first) {
  char text[256];
  std::snprintf(text, sizeof text, format, "method", first, "rel.err", "exact",
                "dev/s", "histories", "CPU s", "FOM", "tracked");
  std::string header = text;
  const std::size_t at = header.find("dev/s");
  header.replace(at, 5, "dev/\u03c3");
  return header;
}

constexpr const char* kRow = "%-14s %12s %9s %12s %8s %10s %7s %10s %8s";
constexpr const char* kReflectionRow = "%-14s %12s %9s %12s %8s";

}  // namespace

std::optional<double> Summary::AnalogFom() const {
  const MethodSummary* analog = FindAnalog(*this);
  if (analog == nullptr) return std::nullopt;
  if (analog->fewScores) return analog->exactVarianceFom;
  if (!std::isfinite(analog->fom)) return std::nullopt;
  return analog->fom;
}

bool Summary::AnalogFomFromExactVariance() const {
  const MethodSummary* analog = FindAnalog(*this);
  return analog != nullptr && analog->fewScores &&
         analog->exactVarianceFom.has_value();
}

Summary Summarise(const Problem& problem, const BiasingParameters& biasing,
                  std::int64_t histories, std::uint32_t seed,
                  std::vector<MethodResult> results) {
  Summary summary;
  summary.problem = problem;
  summary.biasing = biasing;
  summary.histories = histories;
  summary.seed = seed;
  summary.exact = Exact(problem);
  for (MethodResult& result : results) {
    MethodSummary method;
    method.result = std::move(result);
    const MethodResult& run = method.result;
    method.fom =
        FigureOfMerit(run.transmission.RelativeError(), run.cpuSeconds);
    method.fewScores = run.transmittingHistories < kMinScoringHistories;
    if (summary.exact) {
      const ExactAnswer& exact = *summary.exact;
      method.deviation = Deviation(run.transmission.mean, exact.transmission,
                                   run.transmission.sigma);
      method.reflectionDeviation = Deviation(
          run.reflection.mean, exact.reflection, run.reflection.sigma);
      const double t = exact.transmission;
      if (run.method == Method::kAnalog && t > 0.0 && run.histories > 0) {
        const double sigma =
            std::sqrt(t * (1.0 - t) / static_cast<double>(run.histories));
        method.exactVarianceRelativeError = sigma / t;
        method.exactVarianceDeviation =
            Deviation(run.transmission.mean, t, sigma);
        const double fom = FigureOfMerit(sigma / t, run.cpuSeconds);
        if (std::isfinite(fom)) method.exactVarianceFom = fom;
      }
    }
    summary.methods.push_back(std::move(method));
  }
  return summary;
}

void WriteTable(std::ostream& out, const Summary& summary) {
  const Problem& problem = summary.problem;
  char line[512];
  std::snprintf(line, sizeof line,
                "Slab shield, %s model: %g mean free paths in %d layers, "
                "c = %g, beam at normal incidence\n",
                ModelName(problem.model), problem.thickness, problem.layers,
                problem.scatter);
  out << line;
  std::snprintf(line, sizeof line, "%lld histories per method, seed %lu\n",
                static_cast<long long>(summary.histories),
                static_cast<unsigned long>(summary.seed));
  out << line;
  if (HasBiasedMethod(summary)) {
    const BiasingParameters& biasing = summary.biasing;
    std::snprintf(line, sizeof line,
                  "importance ratio %.4g per layer; weight windows: upper "
                  "factor %g, survival factor %g, roulette limit %d\n",
                  biasing.importanceRatio, biasing.upperFactor,
                  biasing.survivalFactor, biasing.rouletteLimit);
    out << line;
  }

  // NaN, shown as "-", where there is no exact answer.
  const double none = std::numeric_limits<double>::quiet_NaN();
  const double exactT = summary.exact ? summary.exact->transmission : none;
  const double exactR = summary.exact ? summary.exact->reflection : none;
  out << '\n' << Header(kRow, "transmission") << '\n';
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    std::snprintf(
        line, sizeof line, kRow, MethodName(run.method),
        Number("%.4e", run.transmission.mean).c_str(),
        Marked(RelativeError(run.transmission.RelativeError()),
               method.fewScores)
            .c_str(),
        Number("%.4e", exactT).c_str(),
        Marked(Optional("%+.2f", method.deviation), method.fewScores).c_str(),
        std::to_string(run.histories).c_str(),
        Number("%.2f", run.cpuSeconds).c_str(),
        Marked(Number("%.3g", method.fom), method.fewScores).c_str(),
        Number("%.2f", run.trackedPerHistory).c_str());
    out << line << '\n';
  }

  bool noted = false;
  for (const MethodSummary& method : summary.methods) {
    if (!method.fewScores) continue;
    if (!noted) out << '\n';
    noted = true;
    const MethodResult& run = method.result;
    std::snprintf(line, sizeof line,
                  "* %s: only %lld of %lld histories transmitted, too few for "
                  "the run's own variance\n  estimate to mean much.",
                  MethodName(run.method),
                  static_cast<long long>(run.transmittingHistories),
                  static_cast<long long>(run.histories));
    out << line;
    if (method.exactVarianceFom) {
      const std::string relative =
          method.exactVarianceRelativeError
              ? RelativeError(*method.exactVarianceRelativeError)
              : "-";
      std::snprintf(line, sizeof line,
                    " From the exact variance T(1 - T) of an analog history:\n"
                    "  rel.err %s, dev/\u03c3 %s, FOM %s.",
                    relative.c_str(),
                    Optional("%+.2f", method.exactVarianceDeviation).c_str(),
                    Optional("%.3g", method.exactVarianceFom).c_str());
      out << line;
    }
    out << '\n';
  }

  out << '\n';
  {
    char text[256];
    std::snprintf(text, sizeof text, kReflectionRow, "method", "reflection",
                  "rel.err", "exact", "dev/s");
    std::string header = text;
    header.replace(header.find("dev/s"), 5, "dev/\u03c3");
    out << header << '\n';
  }
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    std::snprintf(line, sizeof line, kReflectionRow, MethodName(run.method),
                  Number("%.4e", run.reflection.mean).c_str(),
                  RelativeError(run.reflection.RelativeError()).c_str(),
                  Number("%.4e", exactR).c_str(),
                  Optional("%+.2f", method.reflectionDeviation).c_str());
    out << line << '\n';
  }

  if (FindAnalog(summary) == nullptr || !HasBiasedMethod(summary)) return;
  const std::optional<double> analogFom = summary.AnalogFom();
  out << '\n';
  if (!analogFom) {
    out << "No gain over analog is given: analog's variance estimate rests on "
           "too few scores.\n";
    return;
  }
  out << "Figure of merit over analog's"
      << (summary.AnalogFomFromExactVariance() ? " (from its exact variance)"
                                               : "")
      << ":";
  const char* separator = " ";
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method == Method::kAnalog) continue;
    const std::string gain = Number("%.3g", method.fom / *analogFom);
    out << separator << MethodName(method.result.method) << ' ' << gain
        << (gain == "-" ? "" : " times");
    separator = ", ";
  }
  out << '\n';
}

}  // namespace slabshield
