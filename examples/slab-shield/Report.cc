/*
 * Judges the results of the methods' runs and prints them as one text report. Summarise moves each
 * MethodResult into a MethodSummary and adds its figures of merit and, where there is an exact
 * answer, its deviations from that answer. WriteTable then only reads the Summary, writing the
 * settings, the tables, the notes, the weight balance and the gains in turn. Gains are not stored
 * but worked out from AnalogFom at each call. Summarise leaves importancesFile and windowsFile
 * empty, so a caller that loaded such files must set them before WriteTable.
 */
#include "Report.hh"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "Formats.hh"
#include "TextTable.hh"

namespace slabshield {

namespace {

using qnexample::Balance;
using qnexample::Cell;
using qnexample::Column;
using qnexample::Count;
using qnexample::Deviation;
using qnexample::DeviationFrom;
using qnexample::Difference;
using qnexample::Mean;
using qnexample::Merit;
using qnexample::Padded;
using qnexample::RelativeError;
using qnexample::Seconds;
using qnexample::TextTable;
using qnexample::ThreeDigits;
using qnexample::Wrapped;

// Widths hold the widest value the limits allow: "2.7589e-154",
// "+9999.99", 10000000000 histories, "1.53e-147".
const std::vector<Column> kTransmissionColumns = {
    {"transmission", 12, false}, {"rel.err", 7, true},
    {"exact", 11, false},        {"dev/\u03c3", 8, true},
    {"histories", 11, false},    {"CPU s", 8, false},
    {"wall s", 8, false},        {"FOM", 9, true},
    {"tracked", 10, false}};
// The third field is true in the transmission table for just those columns whose cells WriteTable
// may flag for too few scores; no reflection cell is flagged. Cells are passed by position, so a
// column added to a table needs its cell at the same place in the matching WriteRow call.
const std::vector<Column> kReflectionColumns = {{"reflection", 12, false},
                                                {"rel.err", 7, false},
                                                {"exact", 11, false},
                                                {"dev/\u03c3", 8, false}};
// Sums of weight over the run; the difference is signed, "+2.7589e-154".
const std::vector<Column> kBalanceColumns = {
    {"source", 12, false},       {"transmitted", 12, false},
    {"reflected", 12, false},    {"absorbed", 12, false},
    {"out - source", 13, false}, {"dev/\u03c3", 8, false}};

// Measures every known method, not only those that ran, so the tables keep the same width whatever
// was selected. The result is 13, from "weight-window", and cannot fall below the heading
// "method".
std::size_t NameWidth() {
  std::size_t width = std::string("method").size();
  for (Method method : AllMethods()) {
    width = std::max(width, std::string(MethodName(method)).size());
  }
  return width;
}

// Whatever is not analog counts as biased. This decides whether the split limits and the gains are
// worth printing.
bool HasBiasedMethod(const Summary& summary) {
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method != Method::kAnalog) return true;
  }
  return false;
}

// The summary of a method that ran; nullptr for one that did not.
const MethodSummary* Find(const Summary& summary, Method wanted) {
  // The pointer reaches into summary.methods, so it holds only as long as that vector is left
  // unchanged. If a method were listed twice, the first entry would win.
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method == wanted) return &method;
  }
  return nullptr;
}

bool Has(const Summary& summary, Method wanted) {
  return Find(summary, wanted) != nullptr;
}

// "  <method>  " before a line about one method, and the blanks as wide.
std::string Label(const MethodSummary& method, std::size_t nameWidth) {
  return "  " + Padded(MethodName(method.result.method), nameWidth, true) +
         "  ";
}
std::string Indent(std::size_t nameWidth) {
  // The 4 stands for the two blanks Label puts before the name and the two after it: with a name
  // width of 13, both are 17 columns wide. Change the two together, or wrapped lines no longer
  // align under the first.
  return std::string(nameWidth + 4, ' ');
}

// Whether a method's game is played with the importance ratio alone, and
// the ratio is 1: every importance and every window alike.
bool AtRatioOne(const Summary& summary, const MethodSummary& method) {
  const Method played = method.result.method;
  // Importances or windows read from a file do not follow the ratio, and the generated method
  // learns its own windows, so the ratio explains nothing about those games.
  const bool fromRatio =
      (played == Method::kImportance && summary.importancesFile.empty()) ||
      (played == Method::kWeightWindow && summary.windowsFile.empty());
  return fromRatio && summary.biasing.importanceRatio == 1.0;
}

// A method's line of the audit: the audit as the tools library prints it,
// or, for a method that played no game, that it did not.
std::string AuditLine(const Summary& summary, const MethodSummary& method) {
  const MethodResult& run = method.result;
  if (run.method == Method::kAnalog) {
    return "plays no game: no decision to audit";
  }
  // Decisions and games are counted apart: a run may have taken many decisions and still have
  // played no game because each left the particle as it was. The ratio is named as the cause only
  // where AtRatioOne holds.
  if (run.games == 0) {
    return std::string("plays no game") +
           (AtRatioOne(summary, method) ? " at importance ratio 1" : "") +
           ": none of its " +
           Count(run.decisions.GetDecisions(), "decision", "decisions") +
           " changed a particle";
  }
  std::ostringstream audit;
  audit << run.decisions;
  std::string text = audit.str();
  // Wrapped ends the line itself, so a newline kept here would be one too many. This relies on the
  // audit's output being non-empty and ending in a newline; without one, its last character would
  // be lost.
  text.pop_back();  // the audit's newline
  return text;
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
  const TextTable table(nameWidth, kBalanceColumns);
  table.WriteHeader(out, "method");
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    // The tallies hold means per history, while the balance holds sums over the run. Multiplying
    // by the number of histories puts them on one scale: a mean of 0.25 over 1000 histories is
    // shown as 250. The difference comes from the balance's own sums, not from the three products.
    const double n = static_cast<double>(run.histories);
    table.WriteRow(
        out, MethodName(run.method),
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
    out << Wrapped(AuditLine(summary, method), Label(method, nameWidth),
                   Indent(nameWidth));
  }

  // Ensures that the heading is written once, before the first method whose splits were capped or
  // refused. If no method has any, the whole section is left out, blank line included.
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
  // This test and the one on few scores are independent, so a method can get both notes; the
  // graver one comes first.
  if (!ConservesWeight(run)) {
    notes.push_back(
        std::string(MethodName(run.method)) +
        ": weight not conserved, the weight balance at " +
        Balance(run.balance.GetZScore()) +
        "\u03c3 and the audit at z = " + Balance(run.decisions.GetZScore()) +
        ", beyond " + fmt::format(FMT_STRING("{:g}"), kConservationLimit) +
        "\u03c3: its answers cannot be trusted (exit status 3).");
  }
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
    // Summarise sets this figure for analog alone, so other methods get only the first paragraph.
    // The newline at the head of the added text is what WriteTable splits on to start a new
    // paragraph.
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

// The bases of the learning runs' windows, runs in a row with the same
// one counted: "W/N in 7 runs, then S/W".
std::string Bases(const std::vector<LearningRun>& runs) {
  std::string bases;
  // Each pass takes one stretch of equal bases, from i up to but not including j. Seven runs with
  // byScores false and then one with it true give j = 7 and "W/N in 7 runs", then j = 8 and ",
  // then S/W" without a count. The first comparison is of a run with itself, so j moves at least
  // one step and the loop ends.
  for (std::size_t i = 0; i < runs.size();) {
    std::size_t j = i;
    while (j < runs.size() && runs[j].byScores == runs[i].byScores) ++j;
    bases += std::string(i == 0 ? "" : ", then ") +
             (runs[i].byScores ? "S/W" : "W/N");
    if (j - i > 1) bases += " in " + std::to_string(j - i) + " runs";
    i = j;
  }
  return bases;
}

// What a method's learning cost, on a line of its own, then its figure of
// merit counting that cost and the basis of its runs' windows, then how far
// the windows reached.
std::string LearningLines(const MethodSummary& method, const Problem& problem) {
  const MethodResult& run = method.result;
  const auto runs = static_cast<std::int64_t>(run.learning.size());
  const std::string cost =
      std::string(MethodName(run.method)) + ": learnt in " +
      Count(runs, "run", "runs") + " from an analog start, " +
      Count(run.LearningHistories(), "history", "histories") + ", " +
      Seconds(run.LearningCpuSeconds()) + " CPU s;";
  // The asterisk points to the method's note on too few scores, which WriteTable opens with the
  // same sign. The total cost of learning is charged here, whereas the FOM column of the table
  // counts the run alone.
  const std::string merit =
      "FOM counting the learning " +
      (method.fomWithLearning
           ? Merit(*method.fomWithLearning) + (method.fewScores ? "*" : "")
           : "-") +
      " (windows by " + Bases(run.learning) + ");";
  // Wrapped one by one so that each part starts on a line of its own, the last two indented under
  // the first.
  return Wrapped(cost, "", "  ") + Wrapped(merit, "  ", "  ") +
         Wrapped(ReachLine(run.reach, problem.layers), "  ", "  ");
}

// What the exact column holds where it is not a closed form.
const char* ExactLegend(const Summary& summary) {
  // A null pointer means that no legend is printed. That covers closed-form answers, and also a
  // problem for which HasExact holds although the summary carries no answer.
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

// Why a method's figure of merit is undefined: no variance, no time, or
// too few scores for it to mean much.
std::string NoMerit(const MethodSummary& method) {
  // The texts continue a sentence that the caller has begun with "analog's" or "its own", so a new
  // reason must read on from there. The first reason that applies is the one given, and too few
  // scores comes before the others because it makes the variance itself doubtful.
  const MethodResult& run = method.result;
  if (method.fewScores) return "variance estimate rests on too few scores";
  if (run.transmission.RelativeError() == 0.0) {
    return "histories all transmitted alike, so its figure of merit is "
           "undefined (no variance)";
  }
  // Written as a negated comparison so that a NaN time is caught along with zero.
  if (!(run.cpuSeconds > 0.0)) {
    return "run took too little CPU time to measure, so its figure of merit "
           "is undefined";
  }
  return "figure of merit is undefined";
}

// Why a biased method has no gain over analog.
std::string NoGain(const Summary& summary, const MethodSummary& method) {
  // Find's result is dereferenced unchecked, so analog must have run; WriteGains returns early
  // when it did not.
  if (!summary.AnalogFom()) {
    return "not given: analog's " + NoMerit(*Find(summary, Method::kAnalog));
  }
  return "not given: its own " + NoMerit(method);
}

void WriteGains(std::ostream& out, const Summary& summary,
                std::size_t nameWidth) {
  // A gain compares two runs, so without analog, or with analog alone, there is no section at all.
  if (!Has(summary, Method::kAnalog) || !HasBiasedMethod(summary)) return;
  out << '\n';
  // Without an analog figure no method can have a gain, so the reason is given once instead of on
  // each method's line.
  if (!summary.AnalogFom()) {
    out << Wrapped("No gain over analog is given: analog's " +
                       NoMerit(*Find(summary, Method::kAnalog)) + ".",
                   "", "");
    return;
  }
  // AnalogFom may stand in the exact-variance figure for analog's own, and the heading has to say
  // so, since the gains then no longer rest on the FOM shown in the table.
  const char* basis =
      !summary.AnalogFomFromExactVariance() ? ""
      : FromReference(summary)
          ? " (from its variance T(1 - T), with the reference's T)"
          : " (from its exact variance)";
  out << "Figure of merit over analog's" << basis << ":\n";
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method == Method::kAnalog) continue;
    const std::optional<double> gain = summary.GainOverAnalog(method);
    // GainWithLearning is empty whenever GainOverAnalog is, so the words about learning can follow
    // a number but not a reason for having none.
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

bool ConservesWeight(const MethodResult& run) {
  // A deviation that is undefined (NaN) says nothing against it.
  return !(std::fabs(run.balance.GetZScore()) > kConservationLimit) &&
         !(std::fabs(run.decisions.GetZScore()) > kConservationLimit);
}

std::vector<Method> WeightNotConserved(const Summary& summary) {
  std::vector<Method> methods;
  for (const MethodSummary& method : summary.methods) {
    if (!ConservesWeight(method.result))
      methods.push_back(method.result.method);
  }
  return methods;
}

std::optional<double> Summary::AnalogFom() const {
  const MethodSummary* analog = Find(*this, Method::kAnalog);
  if (analog == nullptr) return std::nullopt;
  // Once the scores are too few, analog's own figure is not used even as a last resort: an empty
  // exactVarianceFom is returned as it is, and then no method has a gain.
  if (analog->fewScores) return analog->exactVarianceFom;
  if (!std::isfinite(analog->fom)) return std::nullopt;
  return analog->fom;
}

// Mirrors the branch for few scores in AnalogFom. The two must change together, or the heading
// over the gains would name the wrong basis.
bool Summary::AnalogFomFromExactVariance() const {
  const MethodSummary* analog = Find(*this, Method::kAnalog);
  return analog != nullptr && analog->fewScores &&
         analog->exactVarianceFom.has_value();
}

std::optional<double> Summary::GainWithLearning(
    const MethodSummary& method) const {
  // Going through GainOverAnalog first applies its refusals here too: analog itself, too few
  // scores and an undefined figure. Without this, a method could show a gain with learning but
  // none without.
  if (!GainOverAnalog(method)) return std::nullopt;
  return qnexample::Gain(method.fomWithLearning, AnalogFom());
}

std::optional<double> Summary::GainOverAnalog(
    const MethodSummary& method) const {
  // Analog is not measured against itself, and a NaN or infinite figure has no usable ratio.
  // Otherwise a figure of 500 against analog's 20 is a gain of 25.
  if (method.result.method == Method::kAnalog || method.fewScores ||
      !std::isfinite(method.fom)) {
    return std::nullopt;
  }
  return qnexample::Gain(method.fom, AnalogFom());
}

Summary Summarise(const Problem& problem, const BiasingParameters& biasing,
                  std::int64_t histories, std::uint32_t seed,
                  std::vector<MethodResult> results) {
  // Solves for the reference on each call. A caller that already holds the answer can pass it to
  // the other overload and spare that work.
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
    // From here on the data lives in method.result, and the loop variable is left moved-from. The
    // reference below is therefore bound to the new place, and it must not be used after the
    // push_back at the end of the pass, which moves the data again.
    method.result = std::move(result);
    const MethodResult& run = method.result;
    // A run counts as having learnt when it lists learning runs, whatever its method is called.
    const qnexample::RunMerit merit =
        qnexample::Judge(run.transmission.RelativeError(), run.cpuSeconds,
                         run.transmittingHistories, !run.learning.empty(),
                         run.LearningCpuSeconds());
    method.fom = merit.fom;
    method.fewScores = merit.fewScores;
    method.fomWithLearning = merit.fomWithLearning;
    // Without an exact answer the deviations and the exact-variance figures stay empty, which is
    // how the rest of the report knows that there was nothing to judge against.
    if (summary.exact) {
      const ExactAnswer& exact = *summary.exact;
      method.deviation = DeviationFrom(
          run.transmission.mean, exact.transmission, run.transmission.sigma);
      method.reflectionDeviation = DeviationFrom(
          run.reflection.mean, exact.reflection, run.reflection.sigma);
      // T(1 - T) holds only where a history scores 0 or 1; the biased methods score fractions of
      // weight. For T = 0.01 and 10000 histories, the standard deviation of the mean is
      // sqrt(0.0099 / 10000), about 0.001, even if too few histories transmitted to estimate it
      // from the run.
      if (run.method == Method::kAnalog) {
        if (const auto variance = qnexample::FromExactVariance(
                run.transmission.mean, exact.transmission, run.histories,
                run.cpuSeconds)) {
          method.exactVarianceRelativeError = variance->relativeError;
          method.exactVarianceDeviation = variance->deviation;
          method.exactVarianceFom = variance->fom;
        }
      }
    }
    summary.methods.push_back(std::move(method));
  }
  return summary;
}

void WriteTable(std::ostream& out, const Summary& summary) {
  const Problem& problem = summary.problem;
  out << Wrapped(
      fmt::format(FMT_STRING("Slab shield, {} model: {:g} mean free "
                             "paths in {} {}, c = {:g}, beam at "
                             "normal incidence"),
                  ModelName(problem.model), problem.thickness, problem.layers,
                  problem.layers == 1 ? "layer" : "layers", problem.scatter),
      "", "  ");
  out << Count(summary.histories, "history", "histories")
      << " per method, seed " << summary.seed << '\n';
  const BiasingParameters& biasing = summary.biasing;
  const bool importance = Has(summary, Method::kImportance);
  const bool windows = Has(summary, Method::kWeightWindow);
  // The ratio sets the importances and the windows that no file gives.
  if ((importance && summary.importancesFile.empty()) ||
      (windows && summary.windowsFile.empty())) {
    out << fmt::format(FMT_STRING("importance ratio {:.4g} per layer\n"),
                       biasing.importanceRatio);
  }
  // This line and the ratio line can both appear, for instance with importances from a file and
  // windows that still follow the ratio.
  if (importance && !summary.importancesFile.empty()) {
    out << Wrapped("importances from " + summary.importancesFile, "", "  ");
  }
  // The generated method plays the same factors on windows of its own.
  const bool learnt = Has(summary, Method::kGenerated);
  if (windows || learnt) {
    const std::string line = fmt::format(
        FMT_STRING(
            "upper factor {:g}, survival factor {:g}, roulette limit {}"),
        biasing.upperFactor, biasing.survivalFactor, biasing.rouletteLimit);
    // The factors on this line serve both window methods, but the file gives lower bounds to the
    // weight-window method alone. Its name is added when the generated method ran as well, so that
    // the file is not taken to apply to both.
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
  const TextTable transmission(nameWidth, kTransmissionColumns);
  transmission.WriteHeader(out, "method");
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    // Flags the three cells that rest on the run's own variance estimate: relative error,
    // deviation and figure of merit. The mean does not depend on that estimate and stays
    // unflagged.
    const bool few = method.fewScores;
    transmission.WriteRow(
        out, MethodName(run.method),
        {{Mean(run.transmission.mean)},
         {RelativeError(run.transmission.RelativeError()), few},
         {Mean(exactT)},
         {Deviation(method.deviation), few},
         {std::to_string(run.histories)},
         {Seconds(run.cpuSeconds)},
         {Seconds(run.wallSeconds)},
         {Merit(method.fom), few},
         {Seconds(run.trackedPerHistory)}});
  }
  if (const char* legend = ExactLegend(summary)) out << legend << '\n';

  for (const MethodSummary& method : summary.methods) {
    if (!method.result.learning.empty())
      out << '\n' << LearningLines(method, summary.problem);
  }

  // Shared by all methods, so that one blank line parts the notes from what precedes them and none
  // is left behind when there are no notes.
  bool noted = false;
  for (const MethodSummary& method : summary.methods) {
    for (const std::string& note : MethodNotes(summary, method)) {
      if (!noted) out << '\n';
      noted = true;
      // Each paragraph is wrapped on its own. The first carries the asterisk and the later ones
      // are indented by the same two columns, so they read as one note.
      std::istringstream paragraphs(note);
      std::string paragraph;
      for (bool first = true; std::getline(paragraphs, paragraph);
           first = false) {
        out << Wrapped(paragraph, first ? "* " : "  ", "  ");
      }
    }
  }

  out << '\n';
  // No cell is flagged here because fewScores counts transmitting histories and says nothing about
  // how many were reflected.
  const TextTable reflection(nameWidth, kReflectionColumns);
  reflection.WriteHeader(out, "method");
  for (const MethodSummary& method : summary.methods) {
    const MethodResult& run = method.result;
    reflection.WriteRow(out, MethodName(run.method),
                        {{Mean(run.reflection.mean)},
                         {RelativeError(run.reflection.RelativeError())},
                         {Mean(exactR)},
                         {Deviation(method.reflectionDeviation)}});
  }

  // Both sections take the name width used for the tables, which keeps the method names in one
  // column down the whole report.
  WriteBalance(out, summary, nameWidth);
  WriteGains(out, summary, nameWidth);
}

}  // namespace slabshield
