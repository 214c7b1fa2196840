#include "Options.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ExactSolution.hh"

namespace slabshield {
namespace {

TEST(ParseWholeNumber, ReadsWholeNumbersInAnyNotation) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"15", 15},
      {"+7", 7},
      {"-3", -3},
      {"-0", 0},
      {"007", 7},
      {"1e6", 1000000},
      {"1E6", 1000000},
      {"2.5e3", 2500},
      {"10e-1", 1},
      {"1.0", 1},
      {"5.", 5},
      {".5e1", 5},
      {"0e99999999999", 0},
      {"10000000000", 10000000000},
      {"999999999999999999", 999999999999999999},
      {"-999999999999999999", -999999999999999999},
      // Fractions.
      {"1.5", std::nullopt},
      {"1e-1", std::nullopt},
      {"2.0000000000000001", std::nullopt},
      // Too large for any limit, however written.
      {"1000000000000000000", std::nullopt},
      {"1e18", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
      // Not numbers.
      {"", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1,000", std::nullopt},
      {"--5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ParseNumber, ReadsTheWholeTextOrNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"500.0001", 500.0001}, {"+1", 1.0},
      {"-0.5", -0.5},         {".5", 0.5},
      {"1e-3", 1e-3},         {"inf", inf},
      {"-inf", -inf},         {"1e400", inf},
      {"-1e400", -inf},       {"1e-400", 0.0},
      {"", std::nullopt},     {"+-1", std::nullopt},
      {"1,5", std::nullopt},  {"0x1p3", std::nullopt},
      {"1 ", std::nullopt},   {" 1", std::nullopt},
      {"1e", std::nullopt},   {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
  }
  const std::optional<double> nan = ParseNumber("nan");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(ReadSettings, TakesTheDefaultsOfTheDemo) {
  Settings settings;
  ASSERT_EQ(ReadSettings({}, settings), std::nullopt);
  EXPECT_EQ(settings.problem.model, Model::kRod);
  EXPECT_EQ(settings.problem.thickness, 15.0);
  EXPECT_EQ(settings.problem.layers, 15);
  EXPECT_EQ(settings.problem.scatter, 0.5);
  EXPECT_EQ(settings.histories, 1000000);
  EXPECT_EQ(settings.seed, 1u);
  EXPECT_EQ(settings.methods, AllMethods());
  EXPECT_FALSE(settings.importanceRatioGiven);
  EXPECT_DOUBLE_EQ(settings.biasing.importanceRatio, std::exp(std::sqrt(0.5)));
  EXPECT_EQ(settings.biasing.upperFactor, 5.0);
  EXPECT_EQ(settings.biasing.survivalFactor, 3.0);
  EXPECT_EQ(settings.biasing.rouletteLimit, 5);
  EXPECT_EQ(settings.biasing.maxSplit, 100);
  EXPECT_EQ(settings.biasing.maxHistoryCopies, 1000000);
  EXPECT_EQ(settings.biasing.learnIterations, 3);
  EXPECT_EQ(settings.biasing.learnHistories, 100000);
  EXPECT_EQ(settings.jsonPath, "");
  EXPECT_EQ(settings.plotPath, "");
}

TEST(ReadSettings, ReadsEveryOption) {
  Settings settings;
  ASSERT_EQ(ReadSettings({{"--model", "slab3d"},
                          {"--method", "weight-window"},
                          {"--histories", "2e3"},
                          {"--thickness", "+4.5"},
                          {"--layers", "9"},
                          {"--scatter", "-0"},
                          {"--seed", "4294967295"},
                          {"--importance-ratio", "0.5"},
                          {"--upper-factor", "1e6"},
                          {"--survival-factor", "1"},
                          {"--roulette-limit", "1e6"},
                          {"--max-split", "1e9"},
                          {"--max-history-copies", "1e12"},
                          {"--learn-iterations", "20"},
                          {"--learn-histories", "1e10"},
                          {"--json", "r.json"},
                          {"--plot", "-p.svg"},
                          {"--load-windows", "in.txt"},
                          {"--save-windows", "out.txt"}},
                         settings),
            std::nullopt);
  EXPECT_EQ(settings.problem.model, Model::kSlab3d);
  EXPECT_EQ(settings.methods, std::vector<Method>{Method::kWeightWindow});
  EXPECT_EQ(settings.histories, 2000);
  EXPECT_EQ(settings.problem.thickness, 4.5);
  EXPECT_EQ(settings.problem.layers, 9);
  EXPECT_EQ(settings.problem.scatter, 0.0);
  EXPECT_FALSE(std::signbit(settings.problem.scatter)) << "-0 would print";
  EXPECT_EQ(settings.seed, 4294967295u);
  EXPECT_TRUE(settings.importanceRatioGiven);
  EXPECT_EQ(settings.biasing.importanceRatio, 0.5);
  EXPECT_EQ(settings.biasing.upperFactor, 1e6);
  EXPECT_EQ(settings.biasing.survivalFactor, 1.0);
  EXPECT_EQ(settings.biasing.rouletteLimit, 1000000);
  EXPECT_EQ(settings.biasing.maxSplit, 1000000000);
  EXPECT_EQ(settings.biasing.maxHistoryCopies, 1000000000000);
  EXPECT_EQ(settings.biasing.learnIterations, 20);
  EXPECT_EQ(settings.biasing.learnHistories, 10000000000);
  EXPECT_EQ(settings.jsonPath, "r.json");
  EXPECT_EQ(settings.plotPath, "-p.svg");
  EXPECT_EQ(settings.loadWindowsPath, "in.txt");
  EXPECT_EQ(settings.saveWindowsPath, "out.txt");
  EXPECT_EQ(settings.loadImportancesPath, "");
  EXPECT_EQ(settings.saveImportancesPath, "");
}

TEST(ReadSettings, RefusesBadValuesShowingThemAsTyped) {
  struct Case {
    GivenValues given;
    const char* message;
  };
  const Case cases[] = {
      {{{"--thickness", "500.0001"}},
       "--thickness must be more than 0 and at most 500 mean free paths "
       "(got 500.0001)"},
      {{{"--thickness", ""}},
       "--thickness must be more than 0 and at most 500 mean free paths "
       "(got an empty value)"},
      {{{"--thickness", "0"}},
       "--thickness must be more than 0 and at most 500 mean free paths "
       "(got 0)"},
      {{{"--thickness", "nan"}},
       "--thickness must be more than 0 and at most 500 mean free paths "
       "(got nan)"},
      {{{"--thickness", "1e999"}},
       "--thickness must be more than 0 and at most 500 mean free paths "
       "(got 1e999)"},
      {{{"--thickness", "15mfp"}},
       "--thickness must be more than 0 and at most 500 mean free paths "
       "(got 15mfp)"},
      {{{"--roulette-limit", "1000001"}},
       "--roulette-limit must be a whole number from 1 to 1e6 (got 1000001)"},
      {{{"--roulette-limit", "0"}},
       "--roulette-limit must be a whole number from 1 to 1e6 (got 0)"},
      {{{"--max-split", "0"}},
       "--max-split must be a whole number from 1 to 1e9 (got 0)"},
      {{{"--max-split", "1000000001"}},
       "--max-split must be a whole number from 1 to 1e9 (got 1000000001)"},
      {{{"--max-split", "2.5"}},
       "--max-split must be a whole number from 1 to 1e9 (got 2.5)"},
      {{{"--max-split", "1"}}, nullptr},
      {{{"--max-history-copies", "0"}},
       "--max-history-copies must be a whole number from 1 to 1e12 (got 0)"},
      {{{"--max-history-copies", "-1e6"}},
       "--max-history-copies must be a whole number from 1 to 1e12 "
       "(got -1e6)"},
      {{{"--max-history-copies", "1.000000000001e12"}},
       "--max-history-copies must be a whole number from 1 to 1e12 "
       "(got 1.000000000001e12)"},
      {{{"--max-history-copies", "1"}}, nullptr},
      {{{"--histories", "99999999999999999999"}},
       "--histories must be a whole number from 1 to 10000000000 "
       "(got 99999999999999999999)"},
      {{{"--histories", "10000000001"}},
       "--histories must be a whole number from 1 to 10000000000 "
       "(got 10000000001)"},
      {{{"--histories", "0"}},
       "--histories must be a whole number from 1 to 10000000000 (got 0)"},
      {{{"--histories", "1.5e3"}}, nullptr},
      {{{"--histories", "1.5e0"}},
       "--histories must be a whole number from 1 to 10000000000 "
       "(got 1.5e0)"},
      {{{"--seed", "99999999999999999999"}},
       "--seed must be a whole number from 0 to 4294967295 "
       "(got 99999999999999999999)"},
      {{{"--seed", "4294967296"}},
       "--seed must be a whole number from 0 to 4294967295 (got 4294967296)"},
      {{{"--seed", "-1"}},
       "--seed must be a whole number from 0 to 4294967295 (got -1)"},
      {{{"--layers", "2.5"}},
       "--layers must be a whole number from 1 to 100000 (got 2.5)"},
      {{{"--layers", "100001"}},
       "--layers must be a whole number from 1 to 100000 (got 100001)"},
      {{{"--scatter", "1.5"}}, "--scatter (c) must lie in [0, 1] (got 1.5)"},
      {{{"--model", "sphere"}},
       "--model must be one of rod, slab3d (got sphere)"},
      {{{"--method", "everything"}},
       "--method must be one of analog, importance, weight-window, "
       "generated, all (got everything)"},
      {{{"--importance-ratio", "0"}},
       "--importance-ratio must be a positive number (got 0)"},
      {{{"--importance-ratio", "inf"}},
       "--importance-ratio must be a positive number (got inf)"},
      {{{"--importance-ratio", "1e3"}, {"--layers", "100"}},
       "--importance-ratio raised to the number of layers must stay within "
       "1e-250 and 1e250 (got 1e3)"},
      {{{"--upper-factor", "1"}},
       "--upper-factor must be more than 1 and at most 1e6 (got 1)"},
      {{{"--survival-factor", "6"}},
       "--survival-factor must lie between 1 and the upper factor (got 6)"},
      {{{"--survival-factor", "6"}, {"--upper-factor", "8"}}, nullptr},
      {{{"--learn-iterations", "0"}},
       "--learn-iterations must be a whole number from 1 to 20 (got 0)"},
      {{{"--learn-iterations", "21"}},
       "--learn-iterations must be a whole number from 1 to 20 (got 21)"},
      {{{"--learn-iterations", "2.5"}},
       "--learn-iterations must be a whole number from 1 to 20 (got 2.5)"},
      {{{"--learn-histories", "0"}},
       "--learn-histories must be a whole number from 1 to 10000000000 "
       "(got 0)"},
      {{{"--learn-histories", "1e11"}},
       "--learn-histories must be a whole number from 1 to 10000000000 "
       "(got 1e11)"},
      {{{"--json", ""}}, "--json needs a file name (got an empty value)"},
      {{{"--plot", ""}}, "--plot needs a file name (got an empty value)"},
      {{{"--load-windows", ""}},
       "--load-windows needs a file name (got an empty value)"},
      // A biasing file belongs to a method that runs.
      {{{"--save-importances", "i.txt"}, {"--method", "weight-window"}},
       "--save-importances needs the importance method, which --method "
       "leaves out (got weight-window)"},
      {{{"--load-windows", "w.txt"}, {"--method", "analog"}},
       "--load-windows needs the weight-window method, which --method leaves "
       "out (got analog)"},
      {{{"--load-windows", "w.txt"}, {"--method", "weight-window"}}, nullptr},
      {{{"--save-importances", "i.txt"}, {"--load-importances", "i.txt"}},
       nullptr},
      // An option whose value was forgotten takes the next option as one.
      {{{"--json", "--histories"}},
       "--json has no value before the option --histories"},
      {{{"--thickness", "--layers"}},
       "--thickness has no value before the option --layers"},
      // Control characters are shown, not sent to the terminal.
      {{{"--scatter", "0.5\n\x1b[2J"}},
       "--scatter (c) must lie in [0, 1] (got 0.5\\x0a\\x1b[2J)"},
      // The first fault in the order of --help.
      {{{"--seed", "x"}, {"--histories", "y"}},
       "--histories must be a whole number from 1 to 10000000000 (got y)"},
      {{{"--frobnicate", "1"}}, "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.histories = -7;
    const std::optional<std::string> fault = ReadSettings(c.given, settings);
    if (c.message == nullptr) {
      EXPECT_EQ(fault, std::nullopt) << c.given.begin()->second;
    } else {
      EXPECT_EQ(fault, std::optional<std::string>(c.message));
      EXPECT_EQ(settings.histories, -7) << "settings changed on a fault";
    }
  }
}

TEST(ReadSettings, EveryOptionHasHelpAndADefaultThatReads) {
  for (const ValueOption& option : ValueOptions()) {
    EXPECT_EQ(option.name.rfind("--", 0), 0u) << option.name;
    EXPECT_FALSE(option.help.empty()) << option.name;
    if (!option.defaultValue) continue;
    Settings settings;
    EXPECT_EQ(ReadSettings({{option.name, *option.defaultValue}}, settings),
              std::nullopt)
        << option.name;
  }
}

TEST(ImportanceRatioNote, SaysHowManyLayersKeepTheRatioWithinFour) {
  Problem thick{Model::kRod, 20.0, 2, 0.5};
  BiasingParameters biasing;
  biasing.importanceRatio = DefaultImportanceRatio(thick);
  const std::optional<std::string> note =
      ImportanceRatioNote(thick, biasing, false);
  // e^(sqrt(0.5) 20 / N) <= 4 from N = 11 on.
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(*note,
            "importance ratio 1177 per layer: the importance algorithm warns "
            "above 4.\nLayers of 10 mean free paths are too thick for that: "
            "11 layers or more keep it within.");
  thick.layers = 11;
  biasing.importanceRatio = DefaultImportanceRatio(thick);
  EXPECT_LE(biasing.importanceRatio, 4.0);
  EXPECT_EQ(ImportanceRatioNote(thick, biasing, false), std::nullopt);
  thick.layers = 10;
  biasing.importanceRatio = DefaultImportanceRatio(thick);
  EXPECT_GT(biasing.importanceRatio, 4.0);
  EXPECT_NE(ImportanceRatioNote(thick, biasing, false), std::nullopt);

  // A ratio given on the command line is the user's: no advice on layers.
  biasing.importanceRatio = 0.2;
  EXPECT_EQ(ImportanceRatioNote(thick, biasing, true),
            std::optional<std::string>(
                "importance ratio 0.2 per layer (--importance-ratio): the "
                "importance algorithm warns below 0.25."));
  biasing.importanceRatio = 4.0;
  EXPECT_EQ(ImportanceRatioNote(thick, biasing, true), std::nullopt);
}

}  // namespace
}  // namespace slabshield
