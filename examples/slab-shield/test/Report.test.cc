/*
 * Checks how raw run results become a summary, a text table and JSON, without running any
 * simulation. Helpers make up MethodResult values with round numbers; Summarise adds what can be
 * derived from them, such as deviations, figures of merit and gains over analog; WriteTable and
 * WriteJson then print the summary. The tests rebuild the expected numbers by hand, from a closed
 * form for the rod or from SolveOrdinates for the slab, and look for them in the output. Figures
 * from Summarise are not refreshed when a result is edited afterwards, so a test that depends on
 * them sets them itself or calls Summarise again.
 */
#include "Report.hh"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Biasing.hh"
#include "DiscreteOrdinates.hh"
#include "JsonReport.hh"
#include "SlabGeometry.hh"

namespace slabshield {
namespace {

// Makes up one method's run of 1000000 histories. Only the method, the transmission, the count of
// transmitting histories and the number of layers vary; the rest is fixed so that tests can write
// the expected text out. The reflection and absorption means, 0.17 and 0.83, become 1.7000e+05 and
// 8.3000e+05 in the table's weight balance.
MethodResult Result(Method method, double t, double sigma,
                    std::int64_t transmitting, int layers) {
  MethodResult result;
  result.method = method;
  result.histories = 1000000;
  result.transmission = {t, sigma};
  result.reflection = {0.17, 0.0004};
  result.transmittingHistories = transmitting;
  // One entry for each boundary, both faces included: 15 layers give 16 values. The shape is a
  // plain exponential with 1% error.
  for (int k = 0; k <= layers; ++k) {
    result.forward.push_back({std::exp(-0.7 * k), 0.01 * std::exp(-0.7 * k)});
  }
  result.cpuSeconds = method == Method::kAnalog ? 0.25 : 2.5;
  result.trackedPerHistory = method == Method::kAnalog ? 1.0 : 8.0;
  result.absorption = {0.83, 0.0004};
  // Two halves of the run, 10 over and 5 under: 5 over in all, and the
  // standard deviation of that sum is 15.
  result.balance.Record(500000.0, {1, 500010.0});
  result.balance.Record(500000.0, {1, 499995.0});
  // The pair is a number of copies and the weight of each. One particle of weight 1 becomes two of
  // 0.5, then another of weight 1 is killed: weight in 2, weight out 1, differences 0 and -1,
  // hence z = -1 / 1 = -1.
  result.decisions.Record(1.0, {2, 0.5});
  result.decisions.Record(1.0, {0, 0.0});
  result.games = 2;
  return result;
}

// The report as JSON, parsed.
nlohmann::json Json(const Summary& summary);

// Two records, of d1 and d2: z = (d1 + d2) / |d1 - d2|.
QnWeightAudit Audit(double d1, double d2) {
  // The base weight of 100 cancels out, leaving only the two differences. Equal non-zero ones have
  // no spread, so z is infinite with their sign.
  QnWeightAudit audit;
  audit.Record(100.0, {1, 100.0 + d1});
  audit.Record(100.0, {1, 100.0 + d2});
  return audit;
}

// A run over `layers` layers of a rod shield of `thickness`, c = 0.5: the
// biased methods score the exact weight at every boundary, with 5% error;
// analog only within the first 20 mean free paths, and with 1 history in
// 10000 through the first layer's back.
Summary LayeredSummary(double thickness, int layers,
                       const std::vector<Method>& methods,
                       std::int64_t transmitting) {
  const Problem problem{Model::kRod, thickness, layers, 0.5};
  BiasingParameters biasing;
  biasing.importanceRatio = DefaultImportanceRatio(problem);
  const ExactAnswer exact = *Exact(problem);
  std::vector<MethodResult> results;
  for (Method method : methods) {
    MethodResult result;
    result.method = method;
    result.histories = 1000;
    // The count also drives the mean: with none transmitted the transmission is 0 with error 0,
    // the state of an analog run through a thick shield.
    result.transmittingHistories = method == Method::kAnalog ? 0 : transmitting;
    const double t =
        result.transmittingHistories > 0 ? exact.transmission : 0.0;
    result.transmission = {t, 0.05 * t};
    result.reflection = {exact.reflection, 0.01};
    for (int k = 0; k <= layers; ++k) {
      const double x = k * problem.LayerThickness();
      // With layers of one mean free path analog scores at boundaries 0 to 19 at most, and never
      // at the back face, which agrees with its zero transmission.
      const bool scored =
          k == 0 || (method == Method::kAnalog ? x < 20.0 && k < layers : true);
      const double mean = scored ? exact.forward[k] : 0.0;
      result.forward.push_back({mean, k == 0 ? 0.0 : 0.05 * mean});
    }
    result.cpuSeconds = 0.5;
    result.trackedPerHistory = method == Method::kAnalog ? 1.0 : 300.0;
    results.push_back(result);
  }
  return Summarise(problem, biasing, 1000, 1, results);
}

// The order matters: tests address the summaries as methods[1] for importance and methods[2] for
// the weight window.
const std::vector<Method> kAll = {Method::kAnalog, Method::kImportance,
                                  Method::kWeightWindow};

std::string Table(const Summary& summary) {
  std::ostringstream out;
  WriteTable(out, summary);
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Columns on screen, counting a UTF-8 character as one.
std::size_t Width(const std::string& line) {
  // A UTF-8 continuation byte has the form 10xxxxxx, and every other byte starts a character. The
  // sigma sign takes two bytes, 0xCF 0x83, and only the first is counted.
  return static_cast<std::size_t>(std::count_if(
      line.begin(), line.end(),
      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The whitespace-separated fields of a line, with the column where each
// ends, a trailing `*` not counted.
struct Field {
  std::string text;
  std::size_t end;
};

// Walks the line once, with column holding the number of characters passed so far. At a blank, the
// text collected until then becomes a field that ends at column. For the line "ab  3*" this gives
// ab ending at 2 and 3* ending at 5: the star is the sixth character, but it hangs outside the
// right-aligned column.
std::vector<Field> Fields(const std::string& line) {
  std::vector<Field> fields;
  std::size_t column = 0;
  std::string text;
  // One step beyond the end counts as a blank, which closes a field that reaches the end of the
  // line.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const bool blank = i == line.size() || line[i] == ' ';
    if (!blank) {
      text += line[i];
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
      continue;
    }
    if (!text.empty()) {
      const bool marked = text.back() == '*';
      fields.push_back({text, column - (marked ? 1 : 0)});
      text.clear();
    }
    ++column;
  }
  return fields;
}

// The rows under the header line that starts with "method" and names
// `column`, each with a field per header that ends where its header ends.
// `spaced` are the headers with blanks in them.
std::vector<std::vector<Field>> TableRows(
    const std::vector<std::string>& lines, const std::string& column,
    const std::vector<std::string>& spaced, std::size_t rows) {
  // A search from the back limited to position 0 is a prefix test. The column name tells apart the
  // tables whose headers share that start: transmission is in one, transmitted in another.
  const auto header =
      std::find_if(lines.begin(), lines.end(), [&column](const std::string& l) {
        return l.rfind("method", 0) == 0 && l.find(column) != std::string::npos;
      });
  // The header and all its rows must be there before header[i] is read below: for 3 rows at least
  // 4 lines have to remain.
  if (header == lines.end() ||
      lines.end() - header <= static_cast<long>(rows)) {
    // An ASSERT macro returns without a value and so cannot be used in a function that returns
    // one. The failure is recorded by hand, and callers get no rows, on which ExpectFormats checks
    // nothing further.
    ADD_FAILURE() << "no table of " << rows << " rows with " << column;
    return {};
  }
  // Fields splits at blanks, so CPU s would count as two headers. Turning it into CPU_s keeps its
  // length, and with it the end of each later column.
  std::string names = *header;
  for (const std::string& name : spaced) {
    const std::size_t at = names.find(name);
    if (at != std::string::npos) {
      std::replace(names.begin() + at, names.begin() + at + name.size(), ' ',
                   '_');
    }
  }
  const std::vector<Field> headers = Fields(names);
  std::vector<std::vector<Field>> found;
  for (std::size_t i = 1; i <= rows; ++i) {
    const std::vector<Field> row = Fields(header[i]);
    EXPECT_EQ(row.size(), headers.size()) << header[i];
    // Column 0 is skipped because method names are left-aligned. The smaller of the two counts
    // keeps the index in range when row and header differ in length, which has been reported just
    // above.
    for (std::size_t c = 1; c < std::min(row.size(), headers.size()); ++c) {
      EXPECT_EQ(row[c].end, headers[c].end)
          << headers[c].text << " in " << header[i];
    }
    found.push_back(row);
  }
  return found;
}

// Each field of each row matches its column's format; nullptr: any text.
void ExpectFormats(const std::vector<std::vector<Field>>& rows,
                   const std::vector<const std::regex*>& formats) {
  for (const std::vector<Field>& row : rows) {
    ASSERT_EQ(row.size(), formats.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (formats[c] == nullptr) continue;
      EXPECT_TRUE(std::regex_match(row[c].text, *formats[c])) << row[c].text;
    }
  }
}

// A summary of the demo's problem from the given runs.
Summary OfTheDemoProblem(std::vector<MethodResult> results) {
  const Problem problem{Model::kRod, 15.0, 15, 0.5};
  BiasingParameters biasing;
  biasing.importanceRatio = DefaultImportanceRatio(problem);
  return Summarise(problem, biasing, 1000000, 1, std::move(results));
}

// Three runs around the exact T = 2.4023e-05. Analog has 22 transmitting histories, so its mean is
// 22 / 1e6 = 2.2e-5 and its error about sqrt(22) / 1e6 = 4.7e-6. Importance sits one of its own
// standard deviations above T: 0.004 t over 0.004 t. The weight window hits T exactly, which makes
// its deviation 0 and covers the unsigned 0.00 in the table.
Summary DemoLikeSummary() {
  const double t = RodTransmission(15.0, 0.5);
  return OfTheDemoProblem(
      {Result(Method::kAnalog, 2.2e-5, 4.7e-6, 22, 15),
       Result(Method::kImportance, t * 1.004, t * 0.004, 90000, 15),
       Result(Method::kWeightWindow, t, t * 0.0037, 110000, 15)});
}

// The demo-like summary with the generated method: three learning runs of
// 100000 histories (the first one's windows by W/N), and windows for both
// window methods, the learnt ones none in the last layer.
Summary WithGenerated() {
  const double t = RodTransmission(15.0, 0.5);
  MethodResult generated =
      Result(Method::kGenerated, t * 0.998, t * 0.0036, 112000, 15);
  // Each entry holds the histories, whether scores were used, the layers scored, the CPU seconds
  // and the particles tracked. The times add up to 0.05 + 0.5 + 0.7 = 1.25 s.
  generated.learning = {{100000, false, 0, 0.05, 100000},
                        {100000, true, 15, 0.5, 600000},
                        {100000, true, 15, 0.7, 610000}};
  // Layers without a window, then the cells listed, usable, noisy and on the fallback, and why
  // learning stopped. The cells add up: 17 = 15 + 0 + 2.
  generated.reach = {0, 17, 15, 0, 2, QnLearningSchedule::Stop::kCovered};
  Summary summary = OfTheDemoProblem(
      {Result(Method::kAnalog, 2.2e-5, 4.7e-6, 22, 15),
       Result(Method::kWeightWindow, t, t * 0.0037, 110000, 15), generated});
  const SlabGeometry geometry(summary.problem.layers);
  std::vector<double> lower =
      MakeBiasing(Method::kWeightWindow, geometry, summary.biasing)
          ->LayerLowerWeights();
  summary.methods[1].result.lowerWeights = lower;
  // Zero is how a layer without a window is stored. It also makes the two methods' lists differ,
  // so a mix-up between them shows.
  lower.back() = 0.0;
  summary.methods[2].result.lowerWeights = lower;
  return summary;
}

// For importance the expected figure of merit is 1 / (relative error squared times CPU seconds),
// with an error of 0.004 / 1.004 and 2.5 s: 251^2 / 2.5, about 25200. Its 90000 scores make the
// estimated variance usable, so no figure from the exact variance is added.
TEST(Summarise, JudgesAgainstTheExactAnswer) {
  const Summary summary = DemoLikeSummary();
  ASSERT_TRUE(summary.exact.has_value());
  ASSERT_EQ(summary.methods.size(), 3u);
  const MethodSummary& importance = summary.methods[1];
  EXPECT_FALSE(importance.fewScores);
  ASSERT_TRUE(importance.deviation.has_value());
  EXPECT_NEAR(*importance.deviation, 1.0, 1e-9);
  const double relative = 0.004 / 1.004;
  EXPECT_NEAR(importance.fom, 1.0 / (relative * relative * 2.5), 1e-6);
  EXPECT_FALSE(importance.exactVarianceFom.has_value());
}

// With 22 scores analog's own variance estimate is too rough, so the error comes from the binomial
// variance of one history, T(1 - T). For T = 2.4023e-05 and 1e6 histories about 24 scores are
// expected, the relative error is 0.204, and with 0.25 s the figure of merit is about 96.1.
TEST(Summarise, GivesAnalogTheExactVarianceWhenItScoredRarely) {
  const Summary summary = DemoLikeSummary();
  const MethodSummary& analog = summary.methods[0];
  EXPECT_TRUE(analog.fewScores);
  const double t = summary.exact->transmission;
  const double relative = std::sqrt((1.0 - t) / (t * 1e6));
  ASSERT_TRUE(analog.exactVarianceRelativeError.has_value());
  EXPECT_NEAR(*analog.exactVarianceRelativeError, relative, 1e-12);
  ASSERT_TRUE(analog.exactVarianceFom.has_value());
  EXPECT_NEAR(*analog.exactVarianceFom, 1.0 / (relative * relative * 0.25),
              1e-9);
  ASSERT_TRUE(summary.AnalogFom().has_value());
  EXPECT_EQ(*summary.AnalogFom(), *analog.exactVarianceFom);
  EXPECT_TRUE(summary.AnalogFomFromExactVariance());
}

TEST(Summarise, NoGainWithoutASoundAnalogFigure) {
  // Analog scored rarely, and its run was too short to time: no figure of
  // merit from its exact variance either.
  const Problem problem{Model::kRod, 15.0, 15, 0.5};
  MethodResult analog = Result(Method::kAnalog, 1e-5, 3e-6, 10, 15);
  analog.cpuSeconds = 0.0;
  const Summary summary =
      Summarise(problem, BiasingParameters{}, 1000000, 1,
                {analog, Result(Method::kImportance, 1.1e-5, 1e-7, 50000, 15)});
  ASSERT_TRUE(summary.exact.has_value());
  EXPECT_FALSE(summary.methods[0].exactVarianceFom.has_value());
  EXPECT_FALSE(summary.AnalogFom().has_value());
  std::ostringstream table;
  WriteTable(table, summary);
  EXPECT_NE(table.str().find("No gain over analog is given"),
            std::string::npos);
}

TEST(Summarise, JudgesIsotropicScatteringAgainstTheReference) {
  // As the rod model against its closed form: deviations, and analog's
  // figure of merit from the exact variance when it scored rarely.
  const Problem problem{Model::kSlab3d, 15.0, 15, 0.5};
  const Summary summary =
      Summarise(problem, BiasingParameters{}, 1000000, 1,
                {Result(Method::kAnalog, 1e-5, 3e-6, 10, 15),
                 Result(Method::kImportance, 1.1e-5, 1e-7, 50000, 15)});
  ASSERT_TRUE(summary.exact.has_value());
  EXPECT_EQ(summary.exact->source, ExactSource::kDiscreteOrdinates);
  // Solved again here with the same input. The comparisons are exact, so they rely on the solver
  // giving the same bits each time and on Summarise passing them on unchanged.
  const OrdinatesSolution reference = SolveOrdinates(problem);
  EXPECT_EQ(summary.exact->transmission, reference.transmission);
  EXPECT_EQ(summary.exact->reflection, reference.reflection);
  EXPECT_EQ(summary.exact->forward, reference.forward);
  const double t = reference.transmission;
  ASSERT_TRUE(summary.methods[1].deviation.has_value());
  EXPECT_NEAR(*summary.methods[1].deviation, (1.1e-5 - t) / 1e-7, 1e-9);
  ASSERT_TRUE(summary.methods[0].exactVarianceFom.has_value());
  const double relative = std::sqrt((1.0 - t) / (t * 1e6));
  EXPECT_NEAR(*summary.methods[0].exactVarianceFom,
              1.0 / (relative * relative * 0.25), 1e-6);
  EXPECT_TRUE(summary.AnalogFomFromExactVariance());
  ASSERT_TRUE(summary.GainOverAnalog(summary.methods[1]).has_value());
}

TEST(WriteTable, CallsAnalogsVarianceExactOnlyWhereTIs) {
  // Analog scored rarely in both; T(1 - T) is exact for the closed form
  // only, and of the reference's T otherwise.
  const Problem slab{Model::kSlab3d, 15.0, 15, 0.5};
  std::string table =
      Table(Summarise(slab, BiasingParameters{}, 1000000, 1,
                      {Result(Method::kAnalog, 1e-5, 3e-6, 10, 15),
                       Result(Method::kImportance, 1.1e-5, 1e-7, 50000, 15)}));
  // One paragraph on one line.
  for (std::size_t at; (at = table.find("\n  ")) != std::string::npos;) {
    // Three characters, the line break and the indent of two, become one blank, so the texts below
    // are found wherever the table wraps. Each round removes a line break, which ends the loop.
    table.replace(at, 3, " ");
  }
  for (const char* text :
       {"From the variance T(1 - T) of one history, with T from the "
        "discrete-ordinates reference: rel.err ",
        "Figure of merit over analog's (from its variance T(1 - T), with the "
        "reference's T):"}) {
    EXPECT_NE(table.find(text), std::string::npos) << text << "\n" << table;
  }
  EXPECT_EQ(table.find("exact variance"), std::string::npos) << table;
  const std::string rod = Table(DemoLikeSummary());
  EXPECT_NE(rod.find("From the exact variance T(1 - T) of one history: "),
            std::string::npos)
      << rod;
  EXPECT_EQ(rod.find("reference"), std::string::npos) << rod;
}

TEST(WriteTable, ShowsEveryMethodAndTheNotes) {
  std::ostringstream out;
  WriteTable(out, DemoLikeSummary());
  const std::string table = out.str();
  // Of the numbers, 2.4023e-05 and 1.7157e-01 are exact answers. The made-up runs have a
  // reflection of 0.17, printed as 1.7000e-01, so they could not supply the second one. The first
  // is also the weight window's mean, which equals T.
  for (const char* text :
       {"rod model: 15 mean free paths in 15 layers, c = 0.5",
        "1000000 histories per method, seed 1",
        "transmission",
        "rel.err",
        "exact",
        "dev/\u03c3",
        "histories",
        "CPU s",
        "wall s",
        "FOM",
        "tracked",
        "analog ",
        "importance ",
        "weight-window ",
        "2.4023e-05",
        "only 22 of 1000000 histories transmitted",
        "From the exact variance T(1 - T)",
        "reflection",
        "1.7157e-01",
        "Figure of merit over analog's (from its exact variance)"}) {
    EXPECT_NE(table.find(text), std::string::npos) << text;
  }
}

TEST(WriteTable, ShowsTheWeightBalanceAndEveryDecision) {
  Summary summary = DemoLikeSummary();
  const std::string table = Table(summary);
  const double t = summary.exact->transmission;
  // The middle columns are means times 1e6 histories: 0.17 gives 1.7000e+05. The difference comes
  // from the weight audit instead, 1000005 - 1000000 = 5 with z = 5 / 15 = 0.33. In these made-up
  // results the two do not agree, analog's columns being 22 over, which shows where the +5 is
  // taken from.
  char row[128];
  std::snprintf(row, sizeof row,
                "\nimportance      1.0000e+06   %.4e   1.7000e+05   8.3000e+05"
                "   +5.0000e+00    +0.33\n",
                t * 1.004 * 1e6);
  for (const char* text : {
           "split limits: 100 particles per split, 1000000 copies per "
           "history\n",
           "\nmethod              source  transmitted    reflected     "
           "absorbed  out - source    dev/\u03c3\n",
           "\nanalog          1.0000e+06   2.2000e+01   1.7000e+05   "
           "8.3000e+05   +5.0000e+00    +0.33\n",
           static_cast<const char*>(row),
           "\n  weight-window  decisions 2, weight in 2, weight out 1, z = "
           "-1\n",
       }) {
    EXPECT_NE(table.find(text), std::string::npos) << text << "in\n" << table;
  }
  // The split limits did not act.
  EXPECT_EQ(table.find("capped"), std::string::npos);

  summary.methods[2].result.cappedDecisions = 1;
  summary.methods[2].result.refusedDecisions = 3000;
  summary.methods[2].result.historiesAtBudget = 1;
  const std::string limited = Table(summary);
  EXPECT_NE(limited.find("\n  weight-window  capped 1 split, refused 3000 "
                         "splits in 1 of 1000000 histories\n"),
            std::string::npos)
      << limited;
  EXPECT_EQ(limited.find("  importance     capped"), std::string::npos);

  // A loss in every history is certain.
  summary.methods[1].result.balance = QnWeightAudit();
  // Both records lose 0.5, so the sum is -1 with no spread, and z is minus infinity rather than a
  // number of ordinary size.
  summary.methods[1].result.balance.Record(1.0, {1, 0.5});
  summary.methods[1].result.balance.Record(1.0, {1, 0.5});
  EXPECT_NE(Table(summary).find("   -1.0000e+00     -inf\n"), std::string::npos)
      << Table(summary);
}

TEST(WriteTable, SaysWhereAGameDoesNotConserveWeight) {
  struct Case {
    const char* name;
    QnWeightAudit balance;
    QnWeightAudit decisions;
    bool conserved;
  };
  // With Audit's formula 3 and 2 give z = 5 / 1 = 5, which still passes as the limit itself is
  // allowed; 3.25 and 2.25 give 5.5, -3.5 and -2.5 give -6, 1 and -1 give 0, and -1 twice gives
  // minus infinity. The fractions are exact in binary, so rounding does not blur the differences.
  // One of the two audits beyond the limit is enough.
  const Case cases[] = {
      {"both within", Audit(3, 2), Audit(-3, -2),
       true},  // at 5 sigma, not beyond
      {"balance beyond", Audit(3.25, 2.25), Audit(0, 0), false},
      {"audit beyond", Audit(1, -1), Audit(-3.5, -2.5), false},
      {"a certain loss", Audit(-1, -1), Audit(-1, -1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Summary summary = DemoLikeSummary();
    summary.methods[1].result.balance = c.balance;
    summary.methods[1].result.decisions = c.decisions;
    const std::string table = Table(summary);
    const std::string note =
        "\n* importance: weight not conserved, the weight balance at " +
        std::string(c.name == std::string("balance beyond") ? "+5.50"
                    : c.name == std::string("audit beyond") ? "0.00"
                                                            : "-inf") +
        "\u03c3 and the audit at z = ";
    EXPECT_EQ(table.find(note) != std::string::npos, !c.conserved) << table;
    // The other two methods keep the audits made by Result, with z of 0.33 and -1, so only
    // importance can be listed. The table, this list and the JSON flag have to agree.
    EXPECT_EQ(WeightNotConserved(summary),
              c.conserved ? std::vector<Method>{}
                          : std::vector<Method>{Method::kImportance});
    EXPECT_EQ(Json(summary)["methods"][1]["weight_conserved"], c.conserved);
  }
  // The whole note, under the transmission table.
  Summary summary = DemoLikeSummary();
  summary.methods[1].result.balance = Audit(-3.5, -2.5);
  summary.methods[1].result.decisions = Audit(-3.5, -2.5);
  const std::string table = Table(summary);
  const std::size_t note = table.find(
      "\n* importance: weight not conserved, the weight balance at -6.00\u03c3 "
      "and the audit at z = -6.00, beyond\n  5\u03c3: its answers cannot be "
      "trusted (exit status 3).\n");
  EXPECT_NE(note, std::string::npos) << table;
  EXPECT_LT(note, table.find("reflection"));
}

TEST(WriteTable, SaysWhereNoGameIsPlayed) {
  Summary summary = DemoLikeSummary();
  // Result records two decisions for analog too, so this line depends on the method and not on the
  // count.
  EXPECT_NE(Table(summary).find("\n  analog         plays no game: no decision "
                                "to audit\n"),
            std::string::npos)
      << Table(summary);
  // At ratio 1 the hand-set importances are all alike; loaded ones need
  // not be.
  summary.methods[1].result.games = 0;
  summary.biasing.importanceRatio = 1.0;
  EXPECT_NE(
      Table(summary).find("\n  importance     plays no game at importance "
                          "ratio 1: none of its 2 decisions changed a "
                          "particle\n"),
      std::string::npos)
      << Table(summary);
  summary.importancesFile = "i.txt";
  EXPECT_NE(Table(summary).find("\n  importance     plays no game: none of its "
                                "2 decisions changed a particle\n"),
            std::string::npos)
      << Table(summary);
}

TEST(WriteTable, GivesNoGainWhereEveryHistoryScoredAlike) {
  // Every history transmitted: no variance, and that is what is said, not
  // too few scores.
  Summary summary = DemoLikeSummary();
  for (MethodSummary& method : summary.methods) {
    method.result.transmission = {1.0, 0.0};
    method.result.transmittingHistories = method.result.histories;
  }
  // Editing the results above leaves the derived figures as they were, so the summary is built
  // anew. With error 0 the figure of merit would divide by zero, while the full count of scores
  // rules out the path that turns to the exact variance.
  summary = Summarise(summary.problem, summary.biasing, summary.histories,
                      summary.seed,
                      {summary.methods[0].result, summary.methods[1].result});
  const std::string table = Table(summary);
  EXPECT_NE(
      table.find("No gain over analog is given: analog's histories all "
                 "transmitted alike, so its figure of merit is\nundefined "
                 "(no variance).\n"),
      std::string::npos)
      << table;
  EXPECT_EQ(table.find("too few"), std::string::npos) << table;
}

// The fields of a method's row in the transmission table.
std::vector<std::string> RowOf(const std::string& table, const char* method) {
  // The row, not the line of biasing parameters.
  const std::size_t row = table.find("\n" + std::string(method) + "    ");
  // An absent method gives no columns, which the callers catch by their check for 10.
  if (row == std::string::npos) return {};
  const std::string line =
      table.substr(row + 1, table.find('\n', row + 1) - row - 1);
  std::istringstream fields(line);
  std::vector<std::string> columns;
  // Ten columns are expected: method, mean, relative error, exact, deviation, histories, CPU,
  // wall, figure of merit and tracked. A dash counts as a field, so the positions hold.
  for (std::string field; fields >> field;) columns.push_back(field);
  return columns;
}

// The figure of merit counts the final run's 2.5 s only. fomWithLearning adds the 1.25 s of
// learning: (0.998 / 0.0036)^2 is about 76852, which gives 30741 over 2.5 s and 20494 over 3.75 s,
// two thirds as much.
TEST(Summarise, CountsTheLearningInAFigureOfItsOwn) {
  const Summary summary = WithGenerated();
  const MethodSummary& generated = summary.methods[2];
  EXPECT_EQ(generated.result.LearningHistories(), 300000);
  EXPECT_DOUBLE_EQ(generated.result.LearningCpuSeconds(), 1.25);
  const double relative = 0.0036 / 0.998;
  EXPECT_NEAR(generated.fom, 1.0 / (relative * relative * 2.5), 1e-6);
  ASSERT_TRUE(generated.fomWithLearning.has_value());
  EXPECT_NEAR(*generated.fomWithLearning,
              1.0 / (relative * relative * (2.5 + 1.25)), 1e-6);
  EXPECT_NEAR(*summary.GainWithLearning(generated),
              *generated.fomWithLearning / *summary.AnalogFom(), 1e-9);
  // Nothing learnt, nothing to count.
  EXPECT_FALSE(summary.methods[1].fomWithLearning.has_value());
  EXPECT_FALSE(summary.GainWithLearning(summary.methods[1]).has_value());
}

TEST(WriteTable, GivesTheGeneratedMethodsLearningItsOwnLines) {
  const Summary summary = WithGenerated();
  const std::string table = Table(summary);
  const MethodSummary& generated = summary.methods[2];
  char lines[512];
  std::snprintf(lines, sizeof lines,
                "\ngenerated: learnt in 3 runs from an analog start, 300000 "
                "histories, 1.25 CPU s;\n  FOM counting the learning %.2e "
                "(windows by W/N, then S/W in 2 runs);\n  windows in 15 of 15 "
                "layers; of the 17 cells listed, 15 with a usable estimate, 0 "
                "with a noisy one,\n  2 with none (the fallback: no window); "
                "the windows cover the shield\n",
                *generated.fomWithLearning);
  EXPECT_NE(table.find(lines), std::string::npos) << table << lines;
  // The gains come to about 320 times, and 213 times with the learning counted.
  char gains[256];
  std::snprintf(gains, sizeof gains,
                "  generated      %.3g times, %.3g counting its learning\n",
                *summary.GainOverAnalog(generated),
                *summary.GainWithLearning(generated));
  EXPECT_NE(table.find(gains), std::string::npos) << table << gains;
  char row[64];
  std::snprintf(row, sizeof row, "\ngenerated       %.4e  0.0036 ",
                generated.result.transmission.mean);
  EXPECT_NE(table.find(row), std::string::npos) << "a row like the others";

  // The window factors are the generated method's too.
  const Problem problem{Model::kRod, 15.0, 15, 0.5};
  // Only the generated method is left, so the window parameters cannot be printed on account of
  // the weight window.
  std::vector<MethodResult> alone = {WithGenerated().methods[2].result};
  const std::string only =
      Table(Summarise(problem, summary.biasing, 1000000, 1, alone));
  EXPECT_NE(only.find("weight windows: upper factor 5, survival factor 3, "
                      "roulette limit 5\n"),
            std::string::npos)
      << only;
  // With too few scores no figure is given.
  alone[0].transmittingHistories = 3;
  alone[0].transmission = {0.0, 0.0};
  EXPECT_NE(Table(Summarise(problem, summary.biasing, 1000000, 1, alone))
                .find("FOM counting the learning - (windows by"),
            std::string::npos);
}

TEST(WriteTable, MarksNoExactAnswerWithADash) {
  // Where the discrete-ordinates reference did not converge, the line
  // under the table says so.
  const Problem problem{Model::kSlab3d, 2.0, 2, 0.5};
  // The last argument, {}, passes no exact answer. Left out, as in the next test, Summarise finds
  // one itself.
  const std::string table =
      Table(Summarise(problem, BiasingParameters{}, 1000000, 3,
                      {Result(Method::kImportance, 0.1, 0.001, 5000, 2)}, {}));
  const std::vector<std::string> columns = RowOf(table, "importance");
  ASSERT_EQ(columns.size(), 10u) << table;
  EXPECT_EQ(columns[3], "-");
  EXPECT_EQ(columns[4], "-");
  EXPECT_EQ(table.find("Figure of merit over"), std::string::npos);
  EXPECT_NE(
      table.find(
          "\nexact: none, the discrete-ordinates reference did not converge\n"),
      std::string::npos)
      << table;
}

TEST(WriteTable, NamesTheDiscreteOrdinatesReference) {
  const Problem problem{Model::kSlab3d, 2.0, 2, 0.5};
  // Solved separately, to know the T that the exact column must show; the deviation is then (0.1 -
  // T) / 0.001.
  const OrdinatesSolution reference = SolveOrdinates(problem);
  const std::string table =
      Table(Summarise(problem, BiasingParameters{}, 1000000, 3,
                      {Result(Method::kImportance, 0.1, 0.001, 5000, 2)}));
  const std::vector<std::string> columns = RowOf(table, "importance");
  ASSERT_EQ(columns.size(), 10u) << table;
  char exact[32];
  std::snprintf(exact, sizeof exact, "%.4e", reference.transmission);
  EXPECT_EQ(columns[3], exact);
  char deviation[32];
  std::snprintf(deviation, sizeof deviation, "%+.2f",
                (0.1 - reference.transmission) / 0.001);
  EXPECT_EQ(columns[4], deviation);
  // Right under the rows of the transmission table.
  EXPECT_NE(table.find(std::string(MethodName(Method::kImportance))),
            std::string::npos);
  const std::size_t legend = table.find(
      "\nexact: discrete-ordinates reference, relative error below 1e-8\n");
  ASSERT_NE(legend, std::string::npos) << table;
  EXPECT_LT(table.find("\nimportance    "), legend);
  EXPECT_GT(table.find("reflection"), legend);
  // Closed forms need no such line.
  EXPECT_EQ(Table(DemoLikeSummary()).find("\nexact:"), std::string::npos);
}

TEST(WriteTable, EveryColumnHasOneFormatAndEveryLineFits) {
  // Three-digit exponents and the widest values the limits allow.
  Summary extreme = LayeredSummary(500.0, 500, kAll, 3);
  // These values are set after Summarise, which would otherwise compute its own figures of merit.
  // The widths are what counts: the numbers need not fit together.
  for (MethodSummary& method : extreme.methods) {
    method.result.histories = 10000000000;
    method.result.cpuSeconds = 99999.0;
    method.result.trackedPerHistory = 1e6;
    method.fom = 1.53e-147;
    // Weights deep in 500 layers, counts at their largest.
    method.result.balance.Record(1e10, {1, 1e10 - 2.7589e-154});
    // In double precision 1e10 minus 2.7589e-154 is still 1e10, so the record above adds weight
    // but no difference. This one brings in a difference of 1e-300, whose square underflows to 0.
    method.result.balance.Record(1e-300, {1, 2e-300});
    method.result.decisions = QnWeightAudit();
    method.result.decisions.Record(1.2345e-154, {0, 0.0});
    method.result.decisions.Record(1.2345e-154, {3, 1e-154});
    // The largest signed 64-bit number, 19 digits, in both counters of one line.
    method.result.cappedDecisions = 9223372036854775807;
    method.result.refusedDecisions = 9223372036854775807;
    method.result.historiesAtBudget = 10000000000;
  }
  Summary learnt = WithGenerated();
  MethodResult& generated = learnt.methods[2].result;
  generated.learning.assign(kMaxLearnIterations,
                            {10000000000, true, 100000, 99999.0});
  learnt.methods[2].fomWithLearning = 1.53e-147;
  const Summary summaries[] = {DemoLikeSummary(),
                               LayeredSummary(15.0, 1, {Method::kAnalog}, 0),
                               LayeredSummary(500.0, 500, kAll, 3),
                               extreme,
                               WithGenerated(),
                               learnt};
  // Exponents take two digits, or three for values such as 2.7589e-154. The optional star points
  // to a note below the table, and a dash stands for an undefined value. A deviation of zero is
  // written 0.00 without a sign, all others carry one.
  const std::regex mean(R"(\d\.\d{4}e[+-]\d{2,3})");
  const std::regex relative(R"(\d\.\d{4}\*?|-)");
  const std::regex deviation(R"([+-]\d+\.\d\d\*?|0\.00\*?|-)");
  const std::regex merit(R"(\d\.\d\de[+-]\d{2,3}\*?|-)");
  const std::regex fixed(R"(\d+\.\d\d)");
  for (const Summary& summary : summaries) {
    const std::string table = Table(summary);
    SCOPED_TRACE(table);
    for (const std::string& line : Lines(table)) {
      EXPECT_LE(Width(line), qnexample::kTableWidth) << line;
      // A small negative value rounded to two places would print as -0.00.
      EXPECT_EQ(line.find("-0.00"), std::string::npos) << line;
    }
    // The transmission table and the weight balance: each field ends where
    // its header ends and has its column's format.
    const std::vector<std::string> lines = Lines(table);
    const std::size_t rows = summary.methods.size();
    const std::regex difference(R"([+-]\d\.\d{4}e[+-]\d{2,3}|0\.0000e\+00)");
    // Unlike the deviation column, this one may hold an infinity, for a loss or gain without
    // spread; a dash stands for no value.
    const std::regex certain(R"([+-]\d+\.\d\d|0\.00|[+-]inf|-)");
    // The column name picks the table, and the list names the headers with a blank in them. The
    // histories column is left unchecked apart from its alignment.
    ExpectFormats(TableRows(lines, "transmission", {"CPU s", "wall s"}, rows),
                  {nullptr, &mean, &relative, &mean, &deviation, nullptr,
                   &fixed, &fixed, &merit, &fixed});
    ExpectFormats(TableRows(lines, "transmitted", {"out - source"}, rows),
                  {nullptr, &mean, &mean, &mean, &mean, &difference, &certain});
  }
}

TEST(WriteTable, SpeaksOfOneLayerAndNoTransmissionInWords) {
  // With one layer and no transmission both special wordings are due: layer in the singular, and
  // none of 1000 rather than only 0 of 1000.
  const std::string table =
      Table(LayeredSummary(15.0, 1, {Method::kAnalog}, 0));
  EXPECT_NE(table.find("15 mean free paths in 1 layer, c = 0.5"),
            std::string::npos);
  EXPECT_NE(table.find("* analog: none of 1000 histories transmitted"),
            std::string::npos);
  EXPECT_EQ(table.find("only 0"), std::string::npos);
  // No biased method: neither their parameters nor a gain.
  EXPECT_EQ(table.find("importance ratio"), std::string::npos);
  EXPECT_EQ(table.find("Figure of merit over"), std::string::npos);
}

TEST(WriteTable, GivesNoGainWhereABiasedMethodScoredTooRarely) {
  // 500 layers: analog's figure comes from the exact variance, but the
  // biased methods transmitted in only 3 histories each.
  const Summary rare = LayeredSummary(500.0, 500, kAll, 3);
  ASSERT_TRUE(rare.AnalogFom().has_value());
  // The heading stays, as analog has a figure to divide by; each method's line then says why its
  // gain is missing.
  const std::string table = Table(rare);
  EXPECT_NE(table.find("Figure of merit over analog's (from its exact "
                       "variance):\n"
                       "  importance     not given: its own variance "
                       "estimate rests on too few scores\n"
                       "  weight-window  not given: its own variance "
                       "estimate rests on too few scores\n"),
            std::string::npos)
      << table;
  EXPECT_EQ(table.find(" times"), std::string::npos);

  const Summary sound = LayeredSummary(500.0, 500, kAll, 5000);
  ASSERT_TRUE(sound.GainOverAnalog(sound.methods[1]).has_value());
  EXPECT_NE(Table(sound).find("  importance     "), std::string::npos);
  EXPECT_NE(Table(sound).find(" times\n"), std::string::npos);
}

TEST(WriteTable, GivesGainsOneMethodALine) {
  const Summary summary = DemoLikeSummary();
  const double analog = *summary.AnalogFom();
  char expected[256];
  // About 25200 / 96.1 = 262 times for importance, and 29218 / 96.1 = 304 for the weight window,
  // whose relative error is 0.0037.
  std::snprintf(expected, sizeof expected,
                "  importance     %.3g times\n  weight-window  %.3g times\n",
                summary.methods[1].fom / analog,
                summary.methods[2].fom / analog);
  EXPECT_NE(Table(summary).find(expected), std::string::npos)
      << Table(summary) << expected;
}

nlohmann::json Json(const Summary& summary) {
  std::ostringstream out;
  WriteJson(out, summary);
  // parse throws on malformed text, so a bare nan or inf in the output, which JSON does not know,
  // ends the test as a failure.
  return nlohmann::json::parse(out.str());
}

TEST(WriteJson, HoldsTheTablesNumbers) {
  Summary summary = DemoLikeSummary();
  // Undefined numbers must come out as null.
  summary.methods[2].fom = std::numeric_limits<double>::quiet_NaN();
  const nlohmann::json json = Json(summary);
  EXPECT_EQ(json["problem"],
            nlohmann::json::parse(R"({"model": "rod", "thickness": 15.0,
                                      "layers": 15, "scatter": 0.5})"));
  EXPECT_EQ(json["histories"], 1000000);
  EXPECT_EQ(json["seed"], 1);
  EXPECT_EQ(json["biasing"]["importance_ratio"],
            summary.biasing.importanceRatio);
  EXPECT_EQ(json["biasing"]["roulette_limit"], 5);
  EXPECT_EQ(json["biasing"]["max_split"], 100);
  EXPECT_EQ(json["biasing"]["max_history_copies"], 1000000);
  ASSERT_EQ(json["boundaries"].size(), 16u);
  EXPECT_EQ(json["boundaries"][15], 15.0);
  EXPECT_EQ(json["exact"]["transmission"], summary.exact->transmission);
  EXPECT_EQ(json["exact"]["forward"].size(), 16u);

  const nlohmann::json& methods = json["methods"];
  ASSERT_EQ(methods.size(), 3u);
  const char* names[] = {"analog", "importance", "weight-window"};
  for (std::size_t i = 0; i < 3; ++i) {
    const MethodSummary& method = summary.methods[i];
    const nlohmann::json& m = methods[i];
    EXPECT_EQ(m["method"], names[i]);
    // Compared without tolerance: the writer has to print enough digits for a double to come back
    // unchanged from the text.
    EXPECT_EQ(m["transmission"]["mean"], method.result.transmission.mean);
    EXPECT_EQ(m["transmission"]["sigma"], method.result.transmission.sigma);
    EXPECT_EQ(m["transmitting_histories"], method.result.transmittingHistories);
    EXPECT_EQ(m["variance_reliable"], !method.fewScores);
    EXPECT_EQ(m["deviation_sigma"], *method.deviation);
    EXPECT_EQ(m["cpu_seconds"], method.result.cpuSeconds);
    EXPECT_EQ(m["wall_seconds"], method.result.wallSeconds);
    // Only analog, at index 0, has this block: T(1 - T) is the variance of a history that scores 0
    // or 1, which biased weights do not.
    EXPECT_EQ(m.contains("exact_variance"), i == 0) << names[i];
    ASSERT_EQ(m["forward"].size(), 16u);
    EXPECT_EQ(m["forward"][3][0], method.result.forward[3].mean);
    EXPECT_EQ(m["forward"][3][1], method.result.forward[3].sigma);
    EXPECT_EQ(m["absorption"]["mean"], 0.83);
    EXPECT_EQ(m["weight_balance"]["histories"], 2);
    EXPECT_EQ(m["weight_balance"]["weight_in"], 1e6);
    EXPECT_EQ(m["weight_balance"]["weight_out"], 1000005.0);
    // 5 / 15, the same z that the table rounds to 0.33.
    EXPECT_DOUBLE_EQ(m["weight_balance"]["deviation_sigma"].get<double>(),
                     1.0 / 3.0);
    EXPECT_EQ(m["decisions"], nlohmann::json::parse(R"({"count": 2,
        "weight_in": 2.0, "weight_out": 1.0, "deviation_sigma": -1.0,
        "games": 2})"));
    EXPECT_EQ(m["split_limits"], nlohmann::json::parse(R"({"capped": 0,
        "refused": 0, "histories_at_budget": 0})"));
  }
  EXPECT_TRUE(methods[2]["fom"].is_null());
  EXPECT_EQ(methods[0]["exact_variance"]["fom"],
            *summary.methods[0].exactVarianceFom);
  EXPECT_EQ(json["analog_fom"], *summary.AnalogFom());
  EXPECT_EQ(json["analog_fom_from_exact_variance"], true);
  EXPECT_EQ(json["fom_over_analog"]["importance"],
            summary.methods[1].fom / *summary.AnalogFom());
  // The gain is formed from the NaN figure set above, so it has to be null as well.
  EXPECT_TRUE(json["fom_over_analog"]["weight-window"].is_null());
}

TEST(WriteJson, CarriesTheSourceOfTheExactAnswers) {
  EXPECT_EQ(Json(DemoLikeSummary())["exact"]["source"], "closed-form");
  const Problem problem{Model::kSlab3d, 2.0, 2, 0.5};
  const OrdinatesSolution reference = SolveOrdinates(problem);
  const nlohmann::json json =
      Json(Summarise(problem, BiasingParameters{}, 10, 3,
                     {Result(Method::kAnalog, 0.2, 0.1, 2, 2)}));
  EXPECT_EQ(json["exact"]["source"], "discrete-ordinates");
  EXPECT_EQ(json["exact"]["transmission"], reference.transmission);
  EXPECT_EQ(json["exact"]["reflection"], reference.reflection);
  ASSERT_EQ(json["exact"]["forward"].size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(json["exact"]["forward"][k], reference.forward[k]);
  }
  EXPECT_FALSE(json["methods"][0]["exact_variance"]["fom"].is_null());
}

TEST(WriteJson, HoldsTheWindowsAndTheLearning) {
  const Summary summary = WithGenerated();
  const nlohmann::json json = Json(summary);
  // These two are the configured defaults, not what ran: the fixture has 3 runs of 100000
  // histories.
  EXPECT_EQ(json["biasing"]["learn_iterations"], 100);
  EXPECT_EQ(json["biasing"]["learn_histories"], 2000000);
  const nlohmann::json& methods = json["methods"];
  // Keys that do not apply are left out, not written as null: analog has no windows, and the
  // weight window learnt nothing.
  EXPECT_FALSE(methods[0].contains("lower_weights"));
  EXPECT_FALSE(methods[0].contains("learning"));
  EXPECT_EQ(methods[1]["lower_weights"].get<std::vector<double>>(),
            summary.methods[1].result.lowerWeights);
  EXPECT_FALSE(methods[1].contains("learning"));
  EXPECT_EQ(methods[2]["lower_weights"].get<std::vector<double>>(),
            summary.methods[2].result.lowerWeights);
  const nlohmann::json& learning = methods[2]["learning"];
  // The flag of each run becomes its basis: false is population, true is scores. The first run
  // scored no layer.
  EXPECT_EQ(learning["runs"], nlohmann::json::parse(R"([
      {"histories": 100000, "basis": "population", "layers_scored": 0,
       "tracked": 100000, "cpu_seconds": 0.05},
      {"histories": 100000, "basis": "scores", "layers_scored": 15,
       "tracked": 600000, "cpu_seconds": 0.5},
      {"histories": 100000, "basis": "scores", "layers_scored": 15,
       "tracked": 610000, "cpu_seconds": 0.7}])"));
  EXPECT_EQ(learning["layers_without_window"], 0);
  EXPECT_EQ(learning["cells_listed"], 17);
  EXPECT_EQ(learning["cells_usable"], 15);
  EXPECT_EQ(learning["cells_noisy"], 0);
  EXPECT_EQ(learning["cells_fallback"], 2);
  EXPECT_EQ(learning["stop"], "covered");
  EXPECT_EQ(learning["histories"], 300000);
  EXPECT_EQ(learning["cpu_seconds"], 1.25);
  EXPECT_EQ(learning["fom_with_learning"], *summary.methods[2].fomWithLearning);
  EXPECT_EQ(json["fom_with_learning_over_analog"],
            nlohmann::json({{"generated",
                             *summary.GainWithLearning(summary.methods[2])}}));
}

TEST(WriteJson, IsNullWhereThereIsNothing) {
  const Problem problem{Model::kSlab3d, 2.0, 2, 0.5};
  const nlohmann::json json =
      Json(Summarise(problem, BiasingParameters{}, 10, 3,
                     {Result(Method::kAnalog, 0.0, 0.0, 0, 2)}, {}));
  EXPECT_TRUE(json["exact"].is_null());
  EXPECT_TRUE(json["analog_fom"].is_null());
  EXPECT_TRUE(json["methods"][0]["transmission"]["rel_error"].is_null());
  EXPECT_TRUE(json["methods"][0]["deviation_sigma"].is_null());
  // Without a biased method the object is empty. That differs from a method that ran but has no
  // gain, which is listed with null, as below.
  EXPECT_EQ(json["fom_over_analog"], nlohmann::json::object());
  // The biased methods scored too rarely at 500 layers: no gain.
  const nlohmann::json rare = Json(LayeredSummary(500.0, 500, kAll, 3));
  EXPECT_TRUE(rare["fom_over_analog"]["importance"].is_null());
  EXPECT_TRUE(rare["fom_over_analog"]["weight-window"].is_null());
  // About 2.76e-154, so tiny values have to survive the text without being cut to 0.
  EXPECT_EQ(rare["exact"]["transmission"], RodTransmission(500.0, 0.5));
}

TEST(WriteJson, CarriesTheExactCurveForThePlot) {
  const Problem problem{Model::kSlab3d, 4.0, 4, 0.5};
  const Summary summary =
      Summarise(problem, BiasingParameters{}, 10, 3,
                {Result(Method::kAnalog, 0.1, 0.01, 50, 4)});
  const ExactAnswer& exact = *summary.exact;
  // The curve runs from the beam at x = 0 to the transmission at x = L,
  // through the reference's faces nearest to 301 evenly spaced depths.
  ASSERT_EQ(exact.curveDepth.size(), exact.curveForward.size());
  // Depths that share a nearest face can give only one point, as the depths must rise strictly, so
  // fewer than 301 are allowed.
  EXPECT_GT(exact.curveDepth.size(), 250u);
  EXPECT_EQ(exact.curveDepth.front(), 0.0);
  EXPECT_EQ(exact.curveForward.front(), 1.0);
  EXPECT_EQ(exact.curveDepth.back(), 4.0);
  EXPECT_EQ(exact.curveForward.back(), exact.transmission);
  // With L = 4 the spacing is 4 / 300 = 1 / 75, hence the factor 75 below. Half a cell is 0.005;
  // the tolerance adds a little for rounding. A depth of 0.015 is rounded to 1 / 75 = 0.0133,
  // which is 0.0017 away.
  for (std::size_t i = 1; i < exact.curveDepth.size(); ++i) {
    EXPECT_GT(exact.curveDepth[i], exact.curveDepth[i - 1]);
    // Within half a cell (0.01 mean free paths at most) of a multiple of
    // L / 300.
    EXPECT_NEAR(exact.curveDepth[i],
                std::round(exact.curveDepth[i] * 75.0) / 75.0, 0.0051);
  }
  // The format first, for a reader to know what it holds.
  std::ostringstream text;
  WriteJson(text, summary);
  // Checked on the raw text because a parsed nlohmann::json object sorts its keys and loses the
  // order of writing.
  EXPECT_EQ(
      text.str().rfind("{\n  \"format\": \"qn-slab-shield-report 1\",\n", 0),
      0u);
  const nlohmann::json json = Json(summary);
  EXPECT_EQ(json["exact"]["curve"]["depth"].get<std::vector<double>>(),
            exact.curveDepth);
  EXPECT_EQ(json["exact"]["curve"]["forward"].get<std::vector<double>>(),
            exact.curveForward);
}

}  // namespace
}  // namespace slabshield
