#include "Report.hh"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "JsonReport.hh"
#include "SvgPlot.hh"

namespace slabshield {
namespace {

// A strict JSON syntax check (RFC 8259), enough to know that a parser will
// take the report.
class JsonChecker {
 public:
  explicit JsonChecker(const std::string& text) : fText(text) {}

  bool Valid() {
    Space();
    if (!Value()) return false;
    Space();
    return fAt == fText.size();
  }

 private:
  void Space() {
    while (fAt < fText.size() && std::isspace(Peek())) ++fAt;
  }
  unsigned char Peek() const {
    return fAt < fText.size() ? static_cast<unsigned char>(fText[fAt]) : 0;
  }
  bool Take(char c) {
    if (Peek() != static_cast<unsigned char>(c)) return false;
    ++fAt;
    return true;
  }
  bool Word(const char* word) {
    const std::string text = word;
    if (fText.compare(fAt, text.size(), text) != 0) return false;
    fAt += text.size();
    return true;
  }
  bool Digits() {
    const std::size_t start = fAt;
    while (std::isdigit(Peek())) ++fAt;
    return fAt > start;
  }
  bool Number() {
    Take('-');
    if (Take('0')) {
      if (std::isdigit(Peek())) return false;
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }
  bool String() {
    if (!Take('"')) return false;
    while (fAt < fText.size() && Peek() != '"') {
      if (Peek() < 0x20) return false;
      if (Take('\\')) {
        if (fAt >= fText.size()) return false;
      }
      ++fAt;
    }
    return Take('"');
  }
  bool Value() {
    Space();
    const unsigned char c = Peek();
    if (c == '{') return Members('{', '}', true);
    if (c == '[') return Members('[', ']', false);
    if (c == '"') return String();
    if (c == 't') return Word("true");
    if (c == 'f') return Word("false");
    if (c == 'n') return Word("null");
    return Number();
  }
  bool Members(char open, char close, bool named) {
    Take(open);
    Space();
    if (Take(close)) return true;
    do {
      Space();
      if (named) {
        if (!String()) return false;
        Space();
        if (!Take(':')) return false;
      }
      if (!Value()) return false;
      Space();
    } while (Take(','));
    return Take(close);
  }

  const std::string& fText;
  std::size_t fAt = 0;
};

MethodResult Result(Method method, double t, double sigma,
                    std::int64_t transmitting, int layers) {
  MethodResult result;
  result.method = method;
  result.histories = 1000000;
  result.transmission = {t, sigma};
  result.reflection = {0.17, 0.0004};
  result.transmittingHistories = transmitting;
  for (int k = 0; k <= layers; ++k) {
    result.forward.push_back({std::exp(-0.7 * k), 0.01 * std::exp(-0.7 * k)});
  }
  result.cpuSeconds = method == Method::kAnalog ? 0.25 : 2.5;
  result.trackedPerHistory = method == Method::kAnalog ? 1.0 : 8.0;
  return result;
}

Summary DemoLikeSummary() {
  const Problem problem{Model::kRod, 15.0, 15, 0.5};
  BiasingParameters biasing;
  biasing.importanceRatio = DefaultImportanceRatio(problem);
  const double t = RodTransmission(15.0, 0.5);
  std::vector<MethodResult> results = {
      Result(Method::kAnalog, 2.2e-5, 4.7e-6, 22, 15),
      Result(Method::kImportance, t * 1.004, t * 0.004, 90000, 15),
      Result(Method::kWeightWindow, t, t * 0.0037, 110000, 15)};
  return Summarise(problem, biasing, 1000000, 1, results);
}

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
  // Isotropic scattering has no exact answer to fall back on.
  const Problem problem{Model::kSlab3d, 15.0, 15, 0.5};
  const Summary summary =
      Summarise(problem, BiasingParameters{}, 1000000, 1,
                {Result(Method::kAnalog, 1e-5, 3e-6, 10, 15),
                 Result(Method::kImportance, 1.1e-5, 1e-7, 50000, 15)});
  EXPECT_FALSE(summary.exact.has_value());
  EXPECT_FALSE(summary.AnalogFom().has_value());
  EXPECT_FALSE(summary.methods[1].deviation.has_value());
  std::ostringstream table;
  WriteTable(table, summary);
  EXPECT_NE(table.str().find("No gain over analog is given"),
            std::string::npos);
}

TEST(WriteTable, ShowsEveryMethodAndTheNotes) {
  std::ostringstream out;
  WriteTable(out, DemoLikeSummary());
  const std::string table = out.str();
  for (const char* text :
       {"rod model: 15 mean free paths in 15 layers, c = 0.5",
        "1000000 histories per method, seed 1", "transmission", "rel.err",
        "exact", "dev/\u03c3", "histories", "CPU s", "FOM", "tracked",
        "analog ", "importance ", "weight-window ", "2.4023e-05",
        "only 22 of 1000000 histories transmitted",
        "From the exact variance T(1 - T)", "reflection", "1.7157e-01",
        "Figure of merit over analog's (from its exact variance)"}) {
    EXPECT_NE(table.find(text), std::string::npos) << text;
  }
}

TEST(WriteTable, MarksNoExactAnswerWithADash) {
  const Problem problem{Model::kSlab3d, 2.0, 2, 0.5};
  std::ostringstream out;
  WriteTable(out,
             Summarise(problem, BiasingParameters{}, 1000000, 3,
                       {Result(Method::kImportance, 0.1, 0.001, 5000, 2)}));
  const std::string table = out.str();
  // The row, not the line of biasing parameters.
  const std::size_t row = table.find("\nimportance    ");
  ASSERT_NE(row, std::string::npos);
  const std::string line =
      table.substr(row + 1, table.find('\n', row + 1) - row - 1);
  std::istringstream fields(line);
  std::vector<std::string> columns;
  for (std::string field; fields >> field;) columns.push_back(field);
  ASSERT_EQ(columns.size(), 9u) << line;
  EXPECT_EQ(columns[3], "-");
  EXPECT_EQ(columns[4], "-");
  EXPECT_EQ(table.find("Figure of merit over"), std::string::npos);
}

TEST(WriteJson, IsValidJsonWithTheTablesNumbers) {
  Summary summary = DemoLikeSummary();
  // Undefined numbers must come out as null.
  summary.methods[2].fom = std::numeric_limits<double>::quiet_NaN();
  std::ostringstream out;
  WriteJson(out, summary);
  const std::string json = out.str();
  EXPECT_TRUE(JsonChecker(json).Valid()) << json;
  for (const char* text :
       {"\"model\": \"rod\"", "\"layers\": 15", "\"histories\": 1000000",
        "\"method\": \"analog\"", "\"method\": \"weight-window\"",
        "\"variance_reliable\": false", "\"variance_reliable\": true",
        "\"exact_variance\"", "\"fom\": null", "\"fom_over_analog\"",
        "\"analog_fom_from_exact_variance\": true"}) {
    EXPECT_NE(json.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(json.find("nan"), std::string::npos);
  EXPECT_EQ(json.find("inf"), std::string::npos);
}

TEST(WriteJson, ExactIsNullWithoutAClosedForm) {
  const Problem problem{Model::kSlab3d, 2.0, 2, 0.5};
  std::ostringstream out;
  WriteJson(out, Summarise(problem, BiasingParameters{}, 10, 3,
                           {Result(Method::kAnalog, 0.0, 0.0, 0, 2)}));
  EXPECT_TRUE(JsonChecker(out.str()).Valid()) << out.str();
  EXPECT_NE(out.str().find("\"exact\": null"), std::string::npos);
}

TEST(JsonChecker, RejectsWhatParsersReject) {
  for (const char* bad : {"{", "{\"a\": nan}", "[1,]", "{\"a\" 1}", "01",
                          "[1] 2", "{\"a\": inf}", "\"open"}) {
    EXPECT_FALSE(JsonChecker(bad).Valid()) << bad;
  }
  EXPECT_TRUE(JsonChecker("{\"a\": [1, -2.5e-3, null, true, \"x\"]}").Valid());
}

TEST(WriteSvg, IsOneStandaloneFigure) {
  std::ostringstream out;
  WriteSvg(out, DemoLikeSummary());
  const std::string svg = out.str();
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""),
            std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find("<polyline"), std::string::npos) << "exact curve";
  for (const char* name : {">exact<", ">analog<", ">importance<",
                           ">weight-window<", "relative error"}) {
    EXPECT_NE(svg.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
}

TEST(WriteSvg, NoExactCurveWithoutAClosedForm) {
  const Problem problem{Model::kSlab3d, 2.0, 2, 0.5};
  std::ostringstream out;
  WriteSvg(out, Summarise(problem, BiasingParameters{}, 10, 3,
                          {Result(Method::kAnalog, 0.1, 0.01, 50, 2)}));
  EXPECT_EQ(out.str().find("<polyline"), std::string::npos);
  EXPECT_EQ(out.str().find(">exact<"), std::string::npos);
}

}  // namespace
}  // namespace slabshield
