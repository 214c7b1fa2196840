/*
 * Checks the validator that turns typed text into a whole number, and the options and exit
 * statuses of a command line. Both tests run through a table of inputs with the outcome expected
 * for each. Error messages are compared whole, so a change in their wording, CLI11's own included,
 * shows up here.
 */
#include "CommandLine.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qnexample {
namespace {

// A text given to WholeNumber(0, 1e12): the text it becomes, or the
// refusal.
struct WholeCase {
  const char* text;
  // Null where the text is refused.
  const char* becomes;
  // Null where the text is accepted; the loop chooses its checks by this field.
  const char* refusal;
};

// Several texts catch a conversion that goes straight through a double: there 1e-400 becomes zero
// and 1e400 infinity, yet the first must be refused as not whole and the second as out of range.
// The value decides, not the notation: 10e-1 is 1, and a zero stays 0 whatever its exponent.
TEST(WholeNumber, TakesWholeNumbersInAnyNotationAndRefusesTheRestAsTyped) {
  const WholeCase cases[] = {
      {"0", "0", nullptr},
      {"15", "15", nullptr},
      {"+7", "7", nullptr},
      {"-0", "0", nullptr},
      {"007", "7", nullptr},
      {"1e6", "1000000", nullptr},
      {"1E6", "1000000", nullptr},
      {"2.5e3", "2500", nullptr},
      {"10e-1", "1", nullptr},
      {"1.0", "1", nullptr},
      {"5.", "5", nullptr},
      {".5e1", "5", nullptr},
      {"0e99999999999", "0", nullptr},
      {"1e12", "1000000000000", nullptr},
      {"1.5", nullptr, "Value 1.5 is not a whole number"},
      {"1e-1", nullptr, "Value 1e-1 is not a whole number"},
      {"1e-400", nullptr, "Value 1e-400 is not a whole number"},
      {"-3", nullptr, "Value -3 not in range 0 to 1000000000000"},
      {"1000000000001", nullptr,
       "Value 1000000000001 not in range 0 to 1000000000000"},
      {"1e100", nullptr, "Value 1e100 not in range 0 to 1000000000000"},
      {"1e400", nullptr, "Value 1e400 not in range 0 to 1000000000000"},
      {"inf", nullptr, "Value inf not in range 0 to 1000000000000"},
      {"nan", nullptr, "Value nan is not a number"},
      {"", nullptr, "An empty value is not a number"},
      {"+", nullptr, "Value + is not a number"},
      {"+-1", nullptr, "Value +-1 is not a number"},
      {".", nullptr, "Value . is not a number"},
      {"e5", nullptr, "Value e5 is not a number"},
      {"1e", nullptr, "Value 1e is not a number"},
      {"0x10", nullptr, "Value 0x10 is not a number"},
      {" 5", nullptr, "Value  5 is not a number"},
      {"5 ", nullptr, "Value 5  is not a number"},
      {"1,000", nullptr, "Value 1,000 is not a number"},
  };
  const CLI::Validator whole = WholeNumber(0, 1000000000000);
  for (const WholeCase& c : cases) {
    // A validator may rewrite the text it is given, so each case passes a copy: "2.5e3" comes back
    // as "2500".
    std::string text = c.text;
    // CLI11 validators report success with an empty string.
    const std::string refusal = whole(text);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, "") << '"' << c.text << '"';
      EXPECT_EQ(text, c.becomes) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(refusal, c.refusal) << '"' << c.text << '"';
    }
  }
}

// The conventions every example's command line shares.
struct CommonCase {
  // Without the program's name, which the CommandLine gets on construction.
  std::vector<std::string> arguments;
  // Nothing where the program is to go on; otherwise the status to exit with.
  std::optional<int> status;
  const char* err;
};

// A word that looks like an option after --json counts as a forgotten file name, whether the
// option exists or not; --json=--seed leaves no doubt and is accepted. The seed case is 2^32, one
// past the largest value allowed.
TEST(CommandLine, CarriesTheCommonOptionsAndExitStatuses) {
  const CommonCase cases[] = {
      {{}, std::nullopt, ""},
      {{"--histories", "2e3", "--seed", "7", "--json", "r.json", "-q"},
       std::nullopt,
       ""},
      {{"--histories", "0"},
       kBadArguments,
       "qn-x: error: --histories: Value 0 not in range 1 to 10000000000 (see "
       "--help)\n"},
      {{"--seed", "4294967296"},
       kBadArguments,
       "qn-x: error: --seed: Value 4294967296 not in range 0 to 4294967295 "
       "(see --help)\n"},
      {{"--json", ""},
       kBadArguments,
       "qn-x: error: --json: needs a file name (got an empty value) (see "
       "--help)\n"},
      {{"--bogus"},
       kBadArguments,
       "qn-x: error: The following argument was not expected: --bogus (see "
       "--help)\n"},
      {{"--json", "--seed", "3"},
       kBadArguments,
       "qn-x: error: --json has no value before the option --seed\n"},
      {{"--json=--seed"}, std::nullopt, ""},
      {{"--json", "--unknown"},
       kBadArguments,
       "qn-x: error: --json has no value before the option --unknown\n"},
      {{"--help"}, kSucceeded, ""},
      {{"--version"}, kSucceeded, ""},
  };
  for (const CommonCase& c : cases) {
    // Fresh for each case, so that no value parsed earlier carries over.
    CommonSettings settings;
    CommandLine line("qn-x", "An example.", settings);
    line.AddCommonOptions();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(line.Parse(c.arguments, out, err), c.status)
        << c.arguments.size();
    EXPECT_EQ(err.str(), c.err);
    // Picks out the second case, the only one with seven arguments; another case of that length
    // would be held to these same values.
    if (c.arguments.size() == 7) {
      EXPECT_EQ(settings.histories, 2000);
      EXPECT_EQ(settings.seed, 7u);
      EXPECT_EQ(settings.jsonPath, "r.json");
      EXPECT_TRUE(settings.quiet);
    }
  }
}

}  // namespace
}  // namespace qnexample
