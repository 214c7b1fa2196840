/*
 * Feeds argument lists to the command-line parser and checks the exit status, the two output texts
 * and the settings that result. The tests that parse go through one helper, which gives the parser
 * a caller's Settings and string streams, so nothing has to be captured from the real standard
 * streams. Single tests cover the defaults, a long line of options, a FIFO as input and the help
 * text, while a table of command lines drives a parameterized test of what is accepted or refused
 * and in which words. The last test leaves the parser out and calls the function that writes the
 * advice on importance ratios directly.
 */
#include "Options.hh"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ExactSolution.hh"

namespace slabshield {
namespace {

// What a command line gave: the exit status (nothing: the program runs),
// what went to standard output and to standard error.
struct Outcome {
  // An empty status and 0 are different answers: empty means that the program goes on to its
  // calculation, 0 that it stops successfully, as after --help.
  std::optional<int> status;
  std::string out;
  std::string err;
};

// The settings are the caller's because the parser object dies when this returns, and the tests
// inspect what it wrote into them afterwards. Each call gets fresh Settings, so no value from one
// command line leaks into the next. The arguments start with the first option: no program name
// comes before them.
Outcome Read(const std::vector<std::string>& arguments, Settings& settings) {
  Options options(settings);
  std::ostringstream out;
  std::ostringstream err;
  Outcome outcome;
  outcome.status = options.Parse(arguments, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

TEST(Options, TakeTheDefaultsOfTheDemo) {
  Settings settings;
  const Outcome outcome = Read({}, settings);
  // An ASSERT, since the values below say nothing once the line has been refused. The error text
  // is printed to show why.
  ASSERT_EQ(outcome.status, std::nullopt) << outcome.err;
  EXPECT_EQ(settings.problem.model, Model::kRod);
  EXPECT_EQ(settings.problem.thickness, 15.0);
  EXPECT_EQ(settings.problem.layers, 15);
  EXPECT_EQ(settings.problem.scatter, 0.5);
  EXPECT_EQ(settings.histories, 1000000);
  EXPECT_EQ(settings.seed, 1u);
  // Compares the order of the methods as well as which they are.
  EXPECT_EQ(settings.methods, AllMethods());
  EXPECT_FALSE(settings.importanceRatioGiven);
  // The default ratio is derived, not a constant: 15 mean free paths in 15 layers make 1 per
  // layer, and with scatter 0.5 that gives e^(sqrt(0.5) * 1), about 2.03. As a computed value it
  // is compared within a few units in the last place, where the plain defaults are compared
  // exactly.
  EXPECT_DOUBLE_EQ(settings.biasing.importanceRatio, std::exp(std::sqrt(0.5)));
  EXPECT_EQ(settings.biasing.upperFactor, 5.0);
  EXPECT_EQ(settings.biasing.survivalFactor, 3.0);
  EXPECT_EQ(settings.biasing.rouletteLimit, 5);
  EXPECT_EQ(settings.biasing.maxSplit, 100);
  EXPECT_EQ(settings.biasing.maxHistoryCopies, 1000000);
  EXPECT_EQ(settings.biasing.learnIterations, 100);
  EXPECT_EQ(settings.biasing.learnHistories, 2000000);
  EXPECT_EQ(settings.jsonPath, "");
  EXPECT_FALSE(settings.quiet);
}

TEST(Options, ReadEveryOption) {
  Settings settings;
  // Many values sit exactly on a limit that the table of refused lines tests from the other side:
  // 4294967295 for the seed, 1e9 for the split, 1e12 for the history copies, 1000 and 1e10 for the
  // learning. Whole numbers are also given in exponent form, and one value has a leading plus. The
  // JSON name begins with a dash, so it is joined to its option by an equals sign and cannot be
  // taken for an option itself.
  const Outcome outcome = Read({"--model",
                                "slab3d",
                                "--method",
                                "weight-window",
                                "--histories",
                                "2e3",
                                "--thickness",
                                "+4.5",
                                "--layers",
                                "9",
                                "--scatter",
                                "-0",
                                "--seed",
                                "4294967295",
                                "--importance-ratio",
                                "0.5",
                                "--upper-factor",
                                "1e6",
                                "--survival-factor",
                                "1",
                                "--roulette-limit",
                                "1e6",
                                "--max-split",
                                "1e9",
                                "--max-history-copies",
                                "1e12",
                                "--learn-iterations",
                                "1000",
                                "--learn-histories",
                                "1e10",
                                "--json=-r.json",
                                "--load-windows",
                                "/dev/null",
                                "--save-windows",
                                "out.txt",
                                "-q"},
                               settings);
  ASSERT_EQ(outcome.status, std::nullopt) << outcome.err;
  EXPECT_EQ(settings.problem.model, Model::kSlab3d);
  EXPECT_EQ(settings.methods, std::vector<Method>{Method::kWeightWindow});
  EXPECT_EQ(settings.histories, 2000);
  EXPECT_EQ(settings.problem.thickness, 4.5);
  EXPECT_EQ(settings.problem.layers, 9);
  EXPECT_EQ(settings.problem.scatter, 0.0);
  // The comparison above cannot see the sign, because -0.0 == 0.0 holds. Only signbit shows that
  // the typed "-0" was stored as a plain zero.
  EXPECT_FALSE(std::signbit(settings.problem.scatter)) << "-0 would print";
  EXPECT_EQ(settings.seed, 4294967295u);
  EXPECT_TRUE(settings.importanceRatioGiven);
  EXPECT_EQ(settings.biasing.importanceRatio, 0.5);
  EXPECT_EQ(settings.biasing.upperFactor, 1e6);
  EXPECT_EQ(settings.biasing.survivalFactor, 1.0);
  EXPECT_EQ(settings.biasing.rouletteLimit, 1000000);
  EXPECT_EQ(settings.biasing.maxSplit, 1000000000);
  // Needs more than 32 bits, as does the learning count of 1e10 below. Both are far below 2^53, so
  // even a value read as a double stays exact.
  EXPECT_EQ(settings.biasing.maxHistoryCopies, 1000000000000);
  EXPECT_EQ(settings.biasing.learnIterations, 1000);
  EXPECT_EQ(settings.biasing.learnHistories, 10000000000);
  EXPECT_EQ(settings.jsonPath, "-r.json");
  EXPECT_EQ(settings.loadWindowsPath, "/dev/null");
  EXPECT_EQ(settings.saveWindowsPath, "out.txt");
  // Neither importance file is on this command line. Saving importances could not be added to it:
  // that needs the importance method, and --method names only weight-window here.
  EXPECT_EQ(settings.loadImportancesPath, "");
  EXPECT_EQ(settings.saveImportancesPath, "");
  EXPECT_TRUE(settings.quiet);
}

// A command line and what comes of it: its exit status (nothing: the
// program runs) and, for a refused one, the one line on standard error.
struct CommandCase {
  std::vector<std::string> arguments;
  std::optional<int> status;
  // Holds the text without the program's prefix and the final newline, which the test adds. A null
  // pointer means that nothing may appear on standard error, which goes for accepted lines and for
  // --help and --version alike.
  const char* message;
};

// The arguments, control characters shown as escapes.
std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
  // GoogleTest finds this operator by argument-dependent lookup and uses it to describe the
  // parameter of a test. Without it, the bytes of the object would be printed instead.
  for (const std::string& argument : c.arguments) {
    for (const char ch : argument) {
      // Where char is signed, a byte from 0x80 up would be negative and would pass for a control
      // character. As unsigned it is printed unchanged, so UTF-8 text stays readable.
      const auto byte = static_cast<unsigned char>(ch);
      if (byte >= 0x20 && byte != 0x7f) {
        out << ch;
      } else {
        // The cast to int makes the stream write a number instead of the raw character. There is
        // no padding: a newline shows as \xa, an escape as \x1b. The stream is set back to decimal
        // because hex would otherwise stick to whatever is printed next.
        out << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
      }
    }
    // Ends each argument, so an empty one still shows, as a second space in a row.
    out << ' ';
  }
  return out;
}

// Adds no state of its own; it only ties the table's row type to the parameterized test.
class CommandLines : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, ExitAsTheConventionsSay) {
  const CommandCase& c = GetParam();
  Settings settings;
  const Outcome outcome = Read(c.arguments, settings);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  if (c.message != nullptr) {
    // The whole text is compared, so a second line, a usage summary or a missing newline would
    // fail too.
    EXPECT_EQ(outcome.err,
              std::string("qn-slab-shield: error: ") + c.message + "\n");
    // Standard output must be empty only for refused lines, since --help writes its text there.
    EXPECT_EQ(outcome.out, "");
  } else {
    EXPECT_EQ(outcome.err, "");
  }
}

// Limits are often pinned from both sides: 500 is taken as a thickness and 500.0001 refused, and a
// survival factor of 6 fails against the default upper factor of 5 but passes with 8. Whole
// numbers are judged by value, not by spelling: 1.5e3 is 1500 and accepted, 1.5e0 is refused. In
// the scatter case with control characters, the newline comes back as a space and the escape as
// visible characters, which keeps the error on one line. The paths assume a Unix system, and
// no-such-file.txt must not exist in the working directory.
const CommandCase kCommandCases[] = {
    // Ranges, values shown as typed.
    {{"--thickness", "500.0001"},
     2,
     "--thickness: Value 500.0001 not in range 0.000000 to 500.000000 (see "
     "--help)"},
    {{"--thickness", ""},
     2,
     "--thickness: An empty value is not a number (see --help)"},
    {{"--thickness", "0"},
     2,
     "--thickness: Value 0 is not above 0 (see --help)"},
    {{"--thickness", "-1"},
     2,
     "--thickness: Value -1 is not above 0 (see --help)"},
    {{"--thickness", "nan"},
     2,
     "--thickness: Value nan is not a number (see --help)"},
    {{"--thickness", "1e999"},
     2,
     "--thickness: Value 1e999 is not finite (see --help)"},
    {{"--thickness", "15mfp"},
     2,
     "--thickness: Value 15mfp is not a number (see --help)"},
    {{"--thickness", "500"}, std::nullopt, nullptr},
    {{"--scatter", "1.5"},
     2,
     "--scatter: Value 1.5 not in range 0.000000 to 1.000000 (see --help)"},
    {{"--scatter", "0.5\n\x1b[2J"},
     2,
     "--scatter: Value 0.5 \\x1b[2J is not a number (see --help)"},
    {{"--roulette-limit", "1000001"},
     2,
     "--roulette-limit: Value 1000001 not in range 1 to 1000000 (see --help)"},
    {{"--roulette-limit", "0"},
     2,
     "--roulette-limit: Value 0 not in range 1 to 1000000 (see --help)"},
    {{"--max-split", "1000000001"},
     2,
     "--max-split: Value 1000000001 not in range 1 to 1000000000 (see "
     "--help)"},
    {{"--max-split", "2.5"},
     2,
     "--max-split: Value 2.5 is not a whole number (see --help)"},
    {{"--max-split", "1"}, std::nullopt, nullptr},
    {{"--max-history-copies", "-1e6"},
     2,
     "--max-history-copies: Value -1e6 not in range 1 to 1000000000000 (see "
     "--help)"},
    {{"--max-history-copies", "1.000000000001e12"},
     2,
     "--max-history-copies: Value 1.000000000001e12 not in range 1 to "
     "1000000000000 (see --help)"},
    // Neither rounded nor clamped to a limit: refused as typed.
    {{"--max-history-copies", "1e100"},
     2,
     "--max-history-copies: Value 1e100 not in range 1 to 1000000000000 (see "
     "--help)"},
    {{"--max-history-copies", "1e13"},
     2,
     "--max-history-copies: Value 1e13 not in range 1 to 1000000000000 (see "
     "--help)"},
    {{"--histories", "99999999999999999999"},
     2,
     "--histories: Value 99999999999999999999 not in range 1 to 10000000000 "
     "(see --help)"},
    {{"--histories", "10000000001"},
     2,
     "--histories: Value 10000000001 not in range 1 to 10000000000 (see "
     "--help)"},
    {{"--histories", "0"},
     2,
     "--histories: Value 0 not in range 1 to 10000000000 (see --help)"},
    {{"--histories", "1.5e3"}, std::nullopt, nullptr},
    {{"--histories", "1.5e0"},
     2,
     "--histories: Value 1.5e0 is not a whole number (see --help)"},
    {{"--histories", "0x10"},
     2,
     "--histories: Value 0x10 is not a number (see --help)"},
    {{"--threads", "0"},
     2,
     "--threads: Value 0 not in range 1 to 4096 (see --help)"},
    {{"--threads", "-1"},
     2,
     "--threads: Value -1 not in range 1 to 4096 (see --help)"},
    {{"--threads", "four"},
     2,
     "--threads: Value four is not a number (see --help)"},
    {{"--threads", "4097"},
     2,
     "--threads: Value 4097 not in range 1 to 4096 (see --help)"},
    {{"--threads", "1e3"}, std::nullopt, nullptr},
    {{"--seed", "4294967296"},
     2,
     "--seed: Value 4294967296 not in range 0 to 4294967295 (see --help)"},
    {{"--seed", "-1"},
     2,
     "--seed: Value -1 not in range 0 to 4294967295 (see --help)"},
    {{"--layers", "2.5"},
     2,
     "--layers: Value 2.5 is not a whole number (see --help)"},
    {{"--layers", "100001"},
     2,
     "--layers: Value 100001 not in range 1 to 100000 (see --help)"},
    {{"--learn-iterations", "1001"},
     2,
     "--learn-iterations: Value 1001 not in range 1 to 1000 (see --help)"},
    {{"--learn-histories", "1e11"},
     2,
     "--learn-histories: Value 1e11 not in range 1 to 10000000000 (see "
     "--help)"},
    // Names.
    {{"--model", "sphere"},
     2,
     "--model: sphere not in {rod,slab3d} (see --help)"},
    {{"--method", "everything"},
     2,
     "--method: everything not in "
     "{analog,importance,weight-window,generated,all} (see --help)"},
    {{"--importance-ratio", "0"},
     2,
     "--importance-ratio: Value 0 is not above 0 (see --help)"},
    {{"--importance-ratio", "inf"},
     2,
     "--importance-ratio: Value inf is not finite (see --help)"},
    // The importances run from 1 to ratio^(N - 1): 3 decades over 83
    // layers is 249, over 84 it is 252.
    {{"--importance-ratio", "1e3", "--layers", "84"}, std::nullopt, nullptr},
    {{"--importance-ratio", "1e3", "--layers", "85"},
     2,
     "--importance-ratio raised to the number of layers must stay within "
     "1e-250 and 1e250 (got 1e3)"},
    {{"--importance-ratio", "1e-3", "--layers", "84"}, std::nullopt, nullptr},
    {{"--upper-factor", "1"},
     2,
     "--upper-factor: Value 1 is not above 1 (see --help)"},
    {{"--survival-factor", "6"},
     2,
     "--survival-factor must lie between 1 and the upper factor (got 6)"},
    {{"--survival-factor", "6", "--upper-factor", "8"}, std::nullopt, nullptr},
    // Files.
    {{"--json", ""},
     2,
     "--json: needs a file name (got an empty value) (see --help)"},
    // The figure is plot.py's, from the JSON.
    {{"--plot", "p.svg"},
     2,
     "The following arguments were not expected: p.svg --plot (see --help)"},
    {{"--json"}, 2, "--json: 1 required FILE missing (see --help)"},
    {{"--save-importances", "i.txt", "--method", "weight-window"},
     2,
     "--save-importances needs the importance method, which --method leaves "
     "out (got weight-window)"},
    // A file to load must exist and be no directory; a device is taken.
    {{"--load-importances", "no-such-file.txt"},
     2,
     "--load-importances: File does not exist: no-such-file.txt (see --help)"},
    {{"--load-windows", "/"},
     2,
     "--load-windows: File is actually a directory: / (see --help)"},
    {{"--load-windows", ""},
     2,
     "--load-windows: needs a file name (got an empty value) (see --help)"},
    {{"--load-importances", "/dev/null"}, std::nullopt, nullptr},
    {{"--method", "generated", "--merge-sums", "/dev/null", "no-such-file.txt"},
     2,
     "--merge-sums: File does not exist: no-such-file.txt (see --help)"},
    {{"--load-windows", "/dev/null", "--method", "analog"},
     2,
     "--load-windows needs the weight-window method, which --method leaves "
     "out (got analog)"},
    {{"--load-windows", "/dev/null", "--method", "weight-window"},
     std::nullopt,
     nullptr},
    {{"--save-windows", "w.txt", "--method", "importance"},
     2,
     "--save-windows needs the weight-window or the generated method, which "
     "--method leaves out (got importance)"},
    // The generated method's windows are saved on their own too.
    {{"--method", "generated", "--save-windows", "w.txt"},
     std::nullopt,
     nullptr},
    {{"--save-importances", "/dev/null", "--load-importances", "/dev/null"},
     std::nullopt,
     nullptr},
    // What is no option.
    {{"stray"},
     2,
     "The following argument was not expected: stray (see --help)"},
    {{"--frobnicate"},
     2,
     "The following argument was not expected: --frobnicate (see --help)"},
    // Help and version.
    {{"--help"}, 0, nullptr},
    {{"--version"}, 0, nullptr},
};

// Each row becomes a test of its own, named by its index since no name generator is given. A row
// inserted in the middle therefore renumbers those after it, which matters to filters that select
// by number.
INSTANTIATE_TEST_SUITE_P(Options, CommandLines,
                         testing::ValuesIn(kCommandCases));

// A FIFO is a file to load: CLI::ExistingFile looks, and opens nothing.
TEST(Options, TakeAFifoToLoad) {
  // A writable array, not a pointer to a literal: mkdtemp replaces the six X's in place. The
  // directory is new for each run, so tests running side by side do not meet.
  char directory[] = "/tmp/qn-slab-options-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string fifo = std::string(directory) + "/windows";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A parser
  // that opened the file to check it would hang this test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Settings settings;
  const Outcome outcome = Read({"--load-windows", fifo}, settings);
  // An EXPECT, not an ASSERT, so that a failure still reaches the clean-up below.
  EXPECT_EQ(outcome.status, std::nullopt) << outcome.err;
  EXPECT_EQ(settings.loadWindowsPath, fifo);
  // The FIFO has to go first, as rmdir removes only an empty directory.
  unlink(fifo.c_str());
  rmdir(directory);
}

TEST(Options, HelpKeepsWithinEightyColumnsAndNamesEveryOption) {
  Settings settings;
  const Outcome outcome = Read({"--help"}, settings);
  ASSERT_EQ(outcome.status, std::optional<int>(0));
  // getline drops the newline, so the limit of 80 applies to the text of the line alone.
  std::istringstream lines(outcome.out);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
  // The names are looked for in the text as a whole, so the help may be reordered or laid out anew
  // without touching this test.
  for (const char* option : {"--model",
                             "--method",
                             "--histories",
                             "--thickness",
                             "--layers",
                             "--scatter",
                             "--seed",
                             "--importance-ratio",
                             "--upper-factor",
                             "--survival-factor",
                             "--roulette-limit",
                             "--max-split",
                             "--max-history-copies",
                             "--learn-iterations",
                             "--learn-histories",
                             "--json",
                             "--load-importances",
                             "--save-importances",
                             "--load-windows",
                             "--save-windows",
                             "--quiet",
                             "--version"}) {
    EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
  }
}

TEST(ImportanceRatioNote, SaysHowManyLayersKeepTheRatioWithinFour) {
  // Two layers of 10 mean free paths each give e^(sqrt(0.5) * 10), about 1177, which is the number
  // in the note.
  Problem thick{Model::kRod, 20.0, 2, 0.5};
  BiasingParameters biasing;
  // The note reads the ratio from the parameters, so it must be worked out again after each change
  // of the layers below.
  biasing.importanceRatio = DefaultImportanceRatio(thick);
  const std::optional<std::string> note =
      ImportanceRatioNote(thick, biasing, false);
  // e^(sqrt(0.5) 20 / N) <= 4 from N = 11 on.
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(*note,
            "importance ratio 1177 per layer: the importance algorithm warns "
            "above 4.\nLayers of 10 mean free paths are too thick for that: "
            "11 layers or more keep it within.");
  // Pins the advice from both sides: 11 layers give about 3.62, within the limit, and 10 give
  // about 4.11, just over it. So 11 is the smallest count that will do.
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
  // The lower limit mirrors the upper one: 0.25 is 1/4, and 0.2 lies below it. The last argument
  // marks the ratio as given by the user, which changes the wording and drops the line about
  // layers.
  EXPECT_EQ(ImportanceRatioNote(thick, biasing, true),
            std::optional<std::string>(
                "importance ratio 0.2 per layer (--importance-ratio): the "
                "importance algorithm warns below 0.25."));
  // The limit itself is still allowed: only a ratio above 4 brings a note.
  biasing.importanceRatio = 4.0;
  EXPECT_EQ(ImportanceRatioNote(thick, biasing, true), std::nullopt);
}

}  // namespace
}  // namespace slabshield
