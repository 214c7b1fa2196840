/*
 * Builds an example's command line on CLI11 and turns its outcome into an exit status. The Add
 * methods bind options to the caller's settings and attach validators, which return an empty
 * string to accept a value and a message to refuse it. Parse then fills the settings, and an empty
 * result from it means the program goes on. With several ranks, AgreeAcrossRanks follows Parse, so
 * that one rank's stop stops them all. Errors leave through Fail, which puts them on one line and
 * escapes control characters.
 */
#include "CommandLine.hh"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <system_error>

#include "Batches.hh"
#include "QngeombiasVersion.hh"
#include "Ranks.hh"
#include "Text.hh"

namespace qnexample {

std::string Help(const std::string& text, std::size_t width) {
  std::string help;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find("\n\n", at);
    if (end == std::string::npos) end = text.size();
    help += (help.empty() ? "" : "\n") +
            Wrapped(text.substr(at, end - at), "", "", width);
    // At the last paragraph `end` is the text's size, so this steps past it and ends the loop.
    at = end + 2;
  }
  help.pop_back();
  return help;
}

namespace {

// The number a whole text spells, in decimal or exponent notation, with an
// optional sign; NaN for any other text. Beyond a double's range: infinite.
// "Value <text>", or "An empty value".
std::string Value(const std::string& text) {
  return text.empty() ? "An empty value" : "Value " + text;
}

double Number(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus sign.
  const bool plus = first != last && *first == '+';
  if (plus) ++first;
  // Without this test "+-5" would be read as -5, since from_chars accepts the minus left after the
  // plus. A lone sign "+" is refused here as well.
  if (first == last || (plus && *first == '-')) return std::nan("");
  double value = 0.0;
  const auto read =
      std::from_chars(first, last, value, std::chars_format::general);
  // from_chars stops at the first character it cannot use: "12abc" leaves `read.ptr` at the "a",
  // so the whole text is refused rather than read as 12.
  if (read.ptr != last) return std::nan("");
  if (read.ec == std::errc::result_out_of_range) {
    // Beyond a double's range: strtod gives an infinity, or a value too
    // small to tell from zero, which no whole number is (this program
    // keeps the C locale).
    const double rounded =
        std::strtod(std::string(first, last).c_str(), nullptr);
    if (std::isinf(rounded)) return rounded;
    // A text such as "1e-400" ends here. WholeNumber refuses 0.5 by its range or as a fraction,
    // where a 0 could pass; FiniteNumber asks only whether the value is finite and hands no number
    // on.
    return 0.5;
  }
  return value;
}

}  // namespace

CLI::Validator WholeNumber(std::int64_t low, std::int64_t high) {
  // Whole numbers below 2^53 are exact in a double; every limit lies below.
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        const double value = Number(text);
        if (std::isnan(value)) return Value(text) + " is not a number";
        // The range is tested before the cast below: an infinity is refused here, so the cast only
        // meets values between the limits.
        if (!(value >= static_cast<double>(low) &&
              value <= static_cast<double>(high))) {
          return "Value " + text + " not in range " + std::to_string(low) +
                 " to " + std::to_string(high);
        }
        if (value != std::floor(value)) {
          return "Value " + text + " is not a whole number";
        }
        // Rewrites the text in place, "2.5e3" as "2500", because an integer option cannot convert
        // the exponent form. The change reaches the option because AddWholeOption attaches this
        // validator with transform; CLI11's check would discard it.
        text = std::to_string(static_cast<std::int64_t>(value));
        return {};
      },
      "");
}

CLI::Validator FiniteNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The number serves the test only: the text stays as typed and CLI11 converts it to the
        // option's type.
        const double value = Number(text);
        if (std::isnan(value)) return Value(text) + " is not a number";
        if (std::isinf(value)) return "Value " + text + " is not finite";
        return {};
      },
      "");
}

CLI::Validator Above(double low) {
  std::ostringstream bound;
  // The message shows the bound with the stream's default six significant digits, while the
  // comparison uses `low` in full.
  bound << low;
  return CLI::Validator(
      [low, shown = bound.str()](std::string& text) -> std::string {
        double value = 0.0;
        // The bound itself is refused, and so is NaN, for which the comparison is false. A text
        // that does not convert gets the same message.
        if (CLI::detail::lexical_cast(text, value) && value > low) return {};
        return "Value " + text + " is not above " + shown;
      },
      "");
}

// Keeps a reference to `settings` and the bare `program` pointer, so both must outlive this
// object.
CommandLine::CommandLine(const char* program, const std::string& description,
                         CommonSettings& settings)
    : fProgram(program), fSettings(settings), fApp(Help(description), program) {
  // OptionHelp wraps to the columns right of this one, so both must use the same constant.
  fApp.get_formatter()->column_width(kHelpOptionColumn);
}

CommonSettings::CommonSettings() : threads(DefaultThreads()) {}

// An explicit choice wins over the thread count: "store" on 8 threads gives false, "table" on one
// gives true. Call it after Parse, since both fields may still change until then.
bool CommonSettings::SharedTables() const {
  return lookup == "table" || (lookup.empty() && threads > 1);
}

void CommandLine::AddCommonOptions() {
  AddHistories();
  AddSeed();
  AddThreads();
  AddLookup();
  AddJson();
  AddQuietAndVersion();
}

CLI::Option* CommandLine::AddHistories() {
  return AddWholeOption("--histories", fSettings.histories,
                        "Source particles per method, 1 to 1e10", 1,
                        kMaxHistories);
}

CLI::Option* CommandLine::AddSeed() {
  return AddWholeOption("--seed", fSettings.seed,
                        "Random seed, 0 to 4294967295", 0, kMaxSeed);
}

CLI::Option* CommandLine::AddThreads() {
  // The empty default string replaces the one AddWholeOption set, which would show this machine's
  // core count in the help.
  return AddWholeOption("--threads", fSettings.threads,
                        "Threads to run on, 1 to 4096; the answer is the "
                        "same for any number (default: the cores)",
                        1, kMaxThreads)
      ->default_str("");
}

CLI::Option* CommandLine::AddLookup() {
  // The check runs on given values only, so the empty default survives and lets SharedTables
  // decide by the thread count.
  return fApp
      .add_option("--lookup", fSettings.lookup,
                  OptionHelp("Windows and importances looked up in stores of "
                             "each thread's own (store) or in one table shared "
                             "by the threads (table); the same answers "
                             "(default: table on more than one thread)"))
      ->type_name("WHERE")
      ->check(CLI::IsMember({"store", "table"}).description(""));
}

CLI::Option* CommandLine::AddJson() {
  return AddFileOption("--json", fSettings.jsonPath,
                       "Write the results as JSON to FILE");
}

void CommandLine::AddQuietAndVersion() {
  fApp.add_flag("-q,--quiet", fSettings.quiet, "No progress bar and no notes");
  fApp.add_flag("--version", fSettings.version,
                "Print the version of libQngeombias and exit");
}

CLI::Option* CommandLine::AddFileOption(const std::string& name,
                                        std::string& path,
                                        const std::string& help) {
  return fApp.add_option(name, path, OptionHelp(help))
      ->type_name("FILE")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text.empty() ? "needs a file name (got an empty value)"
                                : std::string();
          },
          ""));
}

CLI::Option* CommandLine::AddFloatOption(const std::string& name, double& value,
                                         const std::string& help) {
  return fApp.add_option(name, value, OptionHelp(help))
      ->type_name("FLOAT")
      ->check(FiniteNumber());
}

CLI::Option* CommandLine::AddInputFileOption(const std::string& name,
                                             std::string& path,
                                             const std::string& help) {
  return AddFileOption(name, path, help)->check(ExistingInput());
}

CLI::Option* CommandLine::AddInputFileOption(const std::string& name,
                                             std::vector<std::string>& paths,
                                             const std::string& help) {
  return fApp.add_option(name, paths, OptionHelp(help))
      ->type_name("FILE")
      ->check(ExistingInput());
}

CLI::Validator CommandLine::ExistingInput() {
  // Without its description, which --help would show after FILE.
  return CLI::Validator(CLI::ExistingFile).description("");
}

// Each rank has to make this call, whether or not its own Parse stopped, because the ranks'
// refusals are compared together.
std::optional<int> CommandLine::AgreeAcrossRanks(
    Ranks& ranks, const std::optional<int>& status,
    const std::string& errorText, std::ostream& err) const {
  std::string refusal;
  if (status) {
    refusal = OneLine(errorText);
    const std::string prefix = std::string(fProgram) + ": error: ";
    // Parse's message already starts with this prefix; Fail adds it again below, so it is cut here
    // to appear once.
    if (refusal.rfind(prefix, 0) == 0) refusal.erase(0, prefix.size());
    // These words keep the refusal from being empty after --help or --version, where no error text
    // was written, so that such a stop counts as one too.
    refusal = "stopped at its command line: " + refusal;
  }
  std::vector<std::string> failures;
  if (ranks.Agree(refusal, failures)) return std::nullopt;
  // A rank that stopped has already had its output from Parse and keeps its own status, 0 after
  // --help. The joined failures are therefore written only by a rank 0 that would have gone on
  // itself.
  if (status) return status;
  return ranks.IsRoot() ? Fail(err, JoinedFailures(failures), kBadArguments)
                        : kBadArguments;
}

std::string CommandLine::OptionHelp(const std::string& text) {
  // 80 - 30 leaves 50 columns for the description.
  return Help(text, kHelpWidth - kHelpOptionColumn);
}

std::optional<int> CommandLine::Parse(const std::vector<std::string>& arguments,
                                      std::ostream& out, std::ostream& err) {
  // CLI11 takes the next argument as a value even when it looks like an
  // option: a value forgotten is the better message.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const CLI::Option* option = fApp.get_option_no_throw(arguments[i]);
    const std::string& next = arguments[i + 1];
    // Refuses "--json --quiet", which would otherwise name a file "--quiet". Flags expect no value
    // and are passed over, as is "--json=x", which is no option's name. A value such as "-5" has a
    // single dash and goes through, and so does a bare "--".
    if (option != nullptr && option->get_items_expected_min() > 0 &&
        next.size() > 2 && next.rfind("--", 0) == 0) {
      return Fail(err, arguments[i] + " has no value before the option " + next,
                  kBadArguments);
    }
  }
  // CLI11 takes them last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    fApp.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports a request for help by an exception too, with exit code 0.
    if (error.get_exit_code() == 0) {
      out << fApp.help();
      return kSucceeded;
    }
    return Fail(err, std::string(error.what()) + " (see --help)",
                kBadArguments);
  }
  // Looked at only once parsing has succeeded: a bad argument beside --version still ends with
  // kBadArguments.
  if (fSettings.version) {
    out << fProgram << ", libQngeombias " << QNGEOMBIAS_VERSION_STRING << '\n';
    return kSucceeded;
  }
  return std::nullopt;
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv,
                                      std::ostream& out, std::ostream& err) {
  std::vector<std::string> arguments;
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return Parse(arguments, out, err);
}

int CommandLine::Fail(std::ostream& err, const std::string& message,
                      int status) const {
  // A value as typed may hold control characters: they are shown, never
  // sent to the terminal.
  std::string shown;
  for (const char c : OneLine(message)) {
    // As a signed char, a UTF-8 byte such as 0xc3 would be negative and pass for a control
    // character. Unsigned, it is kept, while an escape byte is written as the four characters
    // \x1b.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else {
      shown += fmt::format(FMT_STRING("\\x{:02x}"), byte);
    }
  }
  err << fProgram << ": error: " << shown << '\n';
  return status;
}

void CommandLine::Note(std::ostream& err, const std::string& text) const {
  // Splits at newlines; an empty text has no line and writes nothing.
  std::istringstream lines(text);
  std::string line;
  for (bool first = true; std::getline(lines, line); first = false) {
    err << (first ? std::string(fProgram) + ": note: " : "  ") << line << '\n';
  }
}

}  // namespace qnexample
