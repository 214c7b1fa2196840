#include "Report.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <sstream>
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

// The number formats, one per kind of column.
std::string Mean(double value) { return Number("%.4e", value); }
// A run's relative error of non-negative scores is at most 1.
std::string RelativeError(double value) {
  return Number(std::fabs(value) < 10.0 ? "%.4f" : "%.2e", value);
}
std::string Merit(double value) { return Number("%.2e", value); }
std::string Seconds(double value) { return Number("%.2f", value); }
std::string Deviation(double value) {
  if (!std::isfinite(value)) return "-";
  // No "-0.00"; and beyond four digits, an exponent keeps the width.
  if (std::fabs(value) < 0.005) return "0.00";
  return Number(std::fabs(value) < 1e4 ? "%+.2f" : "%+.1e", value);
}
std::string Deviation(const std::optional<double>& value) {
  return value ? Deviation(*value) : "-";
}
// Three significant digits, trailing zeros kept: "253", "25.3", "1.70e+05".
std::string ThreeDigits(double value) {
  std::string text = Number("%#.3g", value);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Columns on screen: a UTF-8 continuation byte takes none.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(),
      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, std::size_t width, bool left) {
  const std::size_t used = Columns(text);
  const std::string blanks(used < width ? width - used : 0, ' ');
  return left ? text + blanks : blanks + text;
}

// A column of a table: right-aligned numbers, and a mark column of one
// character where the column can carry the `*` of too few scores.
struct Column {
  const char* header;
  std::size_t width;
  bool markable;
};

struct Cell {
  std::string text;
  bool marked = false;
};

void WriteRow(std::ostream& out, std::size_t nameWidth, const std::string& name,
              const Column* columns, const std::vector<Cell>& cells) {
  std::string line = Padded(name, nameWidth, true);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Column& column = columns[i];
    line += ' ' + Padded(cells[i].text, column.width, false);
    if (column.markable) {
      line += cells[i].marked && cells[i].text != "-" ? '*' : ' ';
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out << line << '\n';
}

void WriteHeader(std::ostream& out, std::size_t nameWidth,
                 const Column* columns, std::size_t count) {
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < count; ++i) cells.push_back({columns[i].header});
  WriteRow(out, nameWidth, "method", columns, cells);
}

// Widths hold the widest value the limits allow: "2.7589e-154",
// "+9999.99", 10000000000 histories, "1.53e-147".
const Column kTransmissionColumns[] = {{"transmission", 12, false},
                                       {"rel.err", 7, true},
                                       {"exact", 11, false},
                                       {"dev/\u03c3", 8, true},
                                       {"histories", 11, false},
                                       {"CPU s", 8, false},
                                       {"FOM", 9, true},
                                       {"tracked", 10, false}};
const Column kReflectionColumns[] = {{"reflection", 12, false},
                                     {"rel.err", 7, false},
                                     {"exact", 11, false},
                                     {"dev/\u03c3", 8, false}};
// Sums of weight over the run; the difference is signed, "+2.7589e-154".
const Column kBalanceColumns[] = {
    {"source", 12, false},       {"transmitted", 12, false},
    {"reflected", 12, false},    {"absorbed", 12, false},
    {"out - source", 13, false}, {"dev/\u03c3", 8, false}};

std::size_t NameWidth() {
  std::size_t width = std::string("method").size();
  for (Method method : AllMethods()) {
    width = std::max(width, std::string(MethodName(method)).size());
  }
  return width;
}

bool HasBiasedMethod(const Summary& summary) {
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method != Method::kAnalog) return true;
  }
  return false;
}

// The summary of a method that ran; nullptr for one that did not.
const MethodSummary* Find(const Summary& summary, Method wanted) {
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method == wanted) return &method;
  }
  return nullptr;
}

bool Has(const Summary& summary, Method wanted) {
  return Find(summary, wanted) != nullptr;
}

std::optional<double> DeviationFrom(double estimate, double exact,
                                    double sigma) {
  if (!(sigma > 0.0)) return std::nullopt;
  return (estimate - exact) / sigma;
}

// "  <method>  " before a line about one method, and the blanks as wide.
std::string Label(const MethodSummary& method, std::size_t nameWidth) {
  return "  " + Padded(MethodName(method.result.method), nameWidth, true) +
         "  ";
}
std::string Indent(std::size_t nameWidth) {
  return std::string(nameWidth + 4, ' ');
}

std::string Difference(double value) {
  return value == 0.0 ? Mean(0.0) : Number("%+.4e", value);
}

// A deviation that may be certain: a loss or gain in every history.
std::string Balance(double z) {
  if (std::isinf(z)) return z > 0 ? "+inf" : "-inf";
  return Deviation(z);
}

// Each history's source weight against what it transmitted, reflected and
// absorbed; then the audit of every decision, and what the split limits did
// where they acted.
void WriteBalance(std::ostream& out, const Summary& summary,
                  std::size_t nameWidth) {
  out << '\n'
      << Wrapped(
             "Weight balance: the source weight against the weight "
             "transmitted, reflected and absorbed (implicit capture absorbs "
             "what it removes), and the difference over its standard "
             "deviation.",
             "", "")
      << '\n';
  WriteHeader(out, nameWidth, kBalanceColumns, std::size(kBalanceColumns));
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    const double n = static_cast<double>(run.histories);
    WriteRow(
        out, nameWidth, MethodName(run.method), kBalanceColumns,
        {{Mean(run.balance.GetWeightIn())},
         {Mean(run.transmission.mean * n)},
         {Mean(run.reflection.mean * n)},
         {Mean(run.absorption.mean * n)},
         {Difference(run.balance.GetWeightOut() - run.balance.GetWeightIn())},
         {Balance(run.balance.GetZScore())}});
  }

  out << '\n'
      << Wrapped(
             "Every biasing decision: the weight of the particle before it "
             "against the weight of the particles after it.",
             "", "");
  for (const MethodSummary& method : summary.methods) {
    std::ostringstream audit;
    audit << method.result.decisions;
    std::string text = audit.str();
    text.pop_back();  // the audit's newline
    out << Wrapped(text, Label(method, nameWidth), Indent(nameWidth));
  }

  bool acted = false;
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    if (run.cappedDecisions == 0 && run.refusedDecisions == 0) continue;
    if (!acted) {
      out << '\n'
          << Wrapped(
                 "The split limits acted: splits capped to --max-split "
                 "particles, and splits refused past --max-history-copies "
                 "copies in a history.",
                 "", "");
    }
    acted = true;
    out << Wrapped("capped " + Count(run.cappedDecisions, "split", "splits") +
                       ", refused " +
                       Count(run.refusedDecisions, "split", "splits") + " in " +
                       std::to_string(run.historiesAtBudget) + " of " +
                       Count(run.histories, "history", "histories"),
                   Label(method, nameWidth), Indent(nameWidth));
  }
}

// Whether the answers judged against come from the discrete-ordinates
// reference rather than a closed form.
bool FromReference(const Summary& summary) {
  return summary.exact &&
         summary.exact->source == ExactSource::kDiscreteOrdinates;
}

// The notes under the transmission table about one method; a note's
// paragraphs are parted by newlines. Empty when there is nothing to say.
std::vector<std::string> MethodNotes(const Summary& summary,
                                     const MethodSummary& method) {
  std::vector<std::string> notes;
  const MethodResult& run = method.result;
  if (method.fewScores) {
    const std::string of = Count(run.histories, "history", "histories");
    std::string note =
        std::string(MethodName(run.method)) + ": " +
        (run.transmittingHistories == 0
             ? "none of " + of
             : "only " + std::to_string(run.transmittingHistories) + " of " +
                   of) +
        " transmitted, too few for the run's own variance "
        "estimate to mean much.";
    if (method.exactVarianceFom) {
      note += std::string(FromReference(summary)
                              ? "\nFrom the variance T(1 - T) of one history, "
                                "with T from the discrete-ordinates reference: "
                              : "\nFrom the exact variance T(1 - T) of one "
                                "history: ") +
              "rel.err " +
              (method.exactVarianceRelativeError
                   ? RelativeError(*method.exactVarianceRelativeError)
                   : "-") +
              ", dev/\u03c3 " + Deviation(method.exactVarianceDeviation) +
              ", FOM " + Merit(*method.exactVarianceFom) + ".";
    }
    notes.push_back(note);
  }
  return notes;
}

// What a method's learning cost, on a line of its own, then its figure of
// merit counting that cost and the basis of each run's windows.
std::string LearningLines(const MethodSummary& method) {
  const MethodResult& run = method.result;
  std::string bases;
  for (const LearningRun& learning : run.learning) {
    bases += (bases.empty() ? "" : ", ") +
             std::string(learning.byScores ? "S/W" : "W/N");
  }
  const auto runs = static_cast<std::int64_t>(run.learning.size());
  const std::string cost =
      std::string(MethodName(run.method)) + ": learnt in " +
      Count(runs, "run", "runs") + " from an analog start, " +
      Count(run.LearningHistories(), "history", "histories") + ", " +
      Seconds(run.LearningCpuSeconds()) + " CPU s;";
  const std::string merit =
      "FOM counting the learning " +
      (method.fomWithLearning
           ? Merit(*method.fomWithLearning) + (method.fewScores ? "*" : "")
           : "-") +
      " (windows by " + bases + ")";
  return Wrapped(cost, "", "  ") + Wrapped(merit, "  ", "  ");
}

// What the exact column holds where it is not a closed form.
const char* ExactLegend(const Summary& summary) {
  if (summary.exact) {
    return FromReference(summary)
               ? "exact: discrete-ordinates reference, relative error below "
                 "1e-8"
               : nullptr;
  }
  return HasExact(summary.problem)
             ? nullptr
             : "exact: none, the discrete-ordinates reference did not "
               "converge";
}

// Why a biased method has no gain over analog.
std::string NoGain(const Summary& summary, const MethodSummary& method) {
  if (!summary.AnalogFom()) {
    return "not given: analog's variance estimate rests on too few scores";
  }
  if (method.fewScores) {
    return "not given: its own variance estimate rests on too few scores";
  }
  return "not given: its figure of merit is undefined";
}

void WriteGains(std::ostream& out, const Summary& summary,
                std::size_t nameWidth) {
  if (!Has(summary, Method::kAnalog) || !HasBiasedMethod(summary)) return;
  out << '\n';
  if (!summary.AnalogFom()) {
    out << Wrapped(
        "No gain over analog is given: analog's variance estimate "
        "rests on too few scores.",
        "", "");
    return;
  }
  const char* basis =
      !summary.AnalogFomFromExactVariance() ? ""
      : FromReference(summary)
          ? " (from its variance T(1 - T), with the reference's T)"
          : " (from its exact variance)";
  out << "Figure of merit over analog's" << basis << ":\n";
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method == Method::kAnalog) continue;
    const std::optional<double> gain = summary.GainOverAnalog(method);
    const std::optional<double> learnt = summary.GainWithLearning(method);
    out << "  " << Padded(MethodName(method.result.method), nameWidth, true)
        << "  "
        << (gain ? ThreeDigits(*gain) + " times" : NoGain(summary, method))
        << (learnt ? ", " + ThreeDigits(*learnt) + " counting its learning"
                   : "")
        << '\n';
  }
}

}  // namespace

std::string Wrapped(const std::string& text, const std::string& first,
                    const std::string& rest, std::size_t width) {
  std::string result;
  std::string line = first;
  bool empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    at = end;
    if (!empty && Columns(line) + 1 + Columns(word) > width) {
      result += line + '\n';
      line = rest;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  return result + line + '\n';
}

std::optional<double> Summary::AnalogFom() const {
  const MethodSummary* analog = Find(*this, Method::kAnalog);
  if (analog == nullptr) return std::nullopt;
  if (analog->fewScores) return analog->exactVarianceFom;
  if (!std::isfinite(analog->fom)) return std::nullopt;
  return analog->fom;
}

bool Summary::AnalogFomFromExactVariance() const {
  const MethodSummary* analog = Find(*this, Method::kAnalog);
  return analog != nullptr && analog->fewScores &&
         analog->exactVarianceFom.has_value();
}

std::optional<double> Summary::GainWithLearning(
    const MethodSummary& method) const {
  const std::optional<double> analog = AnalogFom();
  if (!GainOverAnalog(method) || !method.fomWithLearning) return std::nullopt;
  const double gain = *method.fomWithLearning / *analog;
  if (!std::isfinite(gain)) return std::nullopt;
  return gain;
}

std::optional<double> Summary::GainOverAnalog(
    const MethodSummary& method) const {
  const std::optional<double> analog = AnalogFom();
  if (method.result.method == Method::kAnalog || !analog || method.fewScores ||
      !std::isfinite(method.fom)) {
    return std::nullopt;
  }
  const double gain = method.fom / *analog;
  if (!std::isfinite(gain)) return std::nullopt;
  return gain;
}

Summary Summarise(const Problem& problem, const BiasingParameters& biasing,
                  std::int64_t histories, std::uint32_t seed,
                  std::vector<MethodResult> results) {
  return Summarise(problem, biasing, histories, seed, std::move(results),
                   ReferenceAnswer(problem));
}

Summary Summarise(const Problem& problem, const BiasingParameters& biasing,
                  std::int64_t histories, std::uint32_t seed,
                  std::vector<MethodResult> results,
                  std::optional<ExactAnswer> answer) {
  Summary summary;
  summary.problem = problem;
  summary.biasing = biasing;
  summary.histories = histories;
  summary.seed = seed;
  summary.exact = std::move(answer);
  for (MethodResult& result : results) {
    MethodSummary method;
    method.result = std::move(result);
    const MethodResult& run = method.result;
    method.fom =
        FigureOfMerit(run.transmission.RelativeError(), run.cpuSeconds);
    method.fewScores = run.transmittingHistories < kMinScoringHistories;
    if (!run.learning.empty()) {
      const double fom =
          FigureOfMerit(run.transmission.RelativeError(),
                        run.cpuSeconds + run.LearningCpuSeconds());
      if (std::isfinite(fom)) method.fomWithLearning = fom;
    }
    if (summary.exact) {
      const ExactAnswer& exact = *summary.exact;
      method.deviation = DeviationFrom(
          run.transmission.mean, exact.transmission, run.transmission.sigma);
      method.reflectionDeviation = DeviationFrom(
          run.reflection.mean, exact.reflection, run.reflection.sigma);
      const double t = exact.transmission;
      if (run.method == Method::kAnalog && t > 0.0 && run.histories > 0) {
        const double sigma =
            std::sqrt(t * (1.0 - t) / static_cast<double>(run.histories));
        method.exactVarianceRelativeError = sigma / t;
        method.exactVarianceDeviation =
            DeviationFrom(run.transmission.mean, t, sigma);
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
                "Slab shield, %s model: %g mean free paths in %d %s, c = %g, "
                "beam at normal incidence",
                ModelName(problem.model), problem.thickness, problem.layers,
                problem.layers == 1 ? "layer" : "layers", problem.scatter);
  out << Wrapped(line, "", "  ");
  out << Count(summary.histories, "history", "histories")
      << " per method, seed " << summary.seed << '\n';
  const BiasingParameters& biasing = summary.biasing;
  const bool importance = Has(summary, Method::kImportance);
  const bool windows = Has(summary, Method::kWeightWindow);
  // The ratio sets the importances and the windows that no file gives.
  if ((importance && summary.importancesFile.empty()) ||
      (windows && summary.windowsFile.empty())) {
    std::snprintf(line, sizeof line, "importance ratio %.4g per layer",
                  biasing.importanceRatio);
    out << line << '\n';
  }
  if (importance && !summary.importancesFile.empty()) {
    out << Wrapped("importances from " + summary.importancesFile, "", "  ");
  }
  // The generated method plays the same factors on windows of its own.
  const bool learnt = Has(summary, Method::kGenerated);
  if (windows || learnt) {
    std::snprintf(line, sizeof line,
                  "upper factor %g, survival factor %g, roulette limit %d",
                  biasing.upperFactor, biasing.survivalFactor,
                  biasing.rouletteLimit);
    const std::string from = !windows || summary.windowsFile.empty()
                                 ? std::string()
                                 : "lower bounds from " + summary.windowsFile +
                                       (learnt ? " (weight-window)" : "") +
                                       ", ";
    out << Wrapped("weight windows: " + from + line, "", "  ");
  }
  if (HasBiasedMethod(summary)) {
    out << "split limits: " << Count(biasing.maxSplit, "particle", "particles")
        << " per split, " << Count(biasing.maxHistoryCopies, "copy", "copies")
        << " per history\n";
  }

  // NaN, shown as "-", where there is no exact answer.
  const double none = std::numeric_limits<double>::quiet_NaN();
  const double exactT = summary.exact ? summary.exact->transmission : none;
  const double exactR = summary.exact ? summary.exact->reflection : none;
  const std::size_t nameWidth = NameWidth();
  out << '\n';
  WriteHeader(out, nameWidth, kTransmissionColumns,
              std::size(kTransmissionColumns));
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    const bool few = method.fewScores;
    WriteRow(out, nameWidth, MethodName(run.method), kTransmissionColumns,
             {{Mean(run.transmission.mean)},
              {RelativeError(run.transmission.RelativeError()), few},
              {Mean(exactT)},
              {Deviation(method.deviation), few},
              {std::to_string(run.histories)},
              {Seconds(run.cpuSeconds)},
              {Merit(method.fom), few},
              {Number("%.2f", run.trackedPerHistory)}});
  }
  if (const char* legend = ExactLegend(summary)) out << legend << '\n';

  for (const MethodSummary& method : summary.methods) {
    if (!method.result.learning.empty()) out << '\n' << LearningLines(method);
  }

  bool noted = false;
  for (const MethodSummary& method : summary.methods) {
    for (const std::string& note : MethodNotes(summary, method)) {
      if (!noted) out << '\n';
      noted = true;
      std::istringstream paragraphs(note);
      std::string paragraph;
      for (bool first = true; std::getline(paragraphs, paragraph);
           first = false) {
        out << Wrapped(paragraph, first ? "* " : "  ", "  ");
      }
    }
  }

  out << '\n';
  WriteHeader(out, nameWidth, kReflectionColumns,
              std::size(kReflectionColumns));
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    WriteRow(out, nameWidth, MethodName(run.method), kReflectionColumns,
             {{Mean(run.reflection.mean)},
              {RelativeError(run.reflection.RelativeError())},
              {Mean(exactR)},
              {Deviation(method.reflectionDeviation)}});
  }

  WriteBalance(out, summary, nameWidth);
  WriteGains(out, summary, nameWidth);
}

}  // namespace slabshield
