#ifndef QNEXAMPLE_COMMANDLINE_HH
#define QNEXAMPLE_COMMANDLINE_HH

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace qnexample {

class Ranks;

// Exit status of every example: 0 on success, 1 when the run, a file to
// load or an output file fails, 2 for bad arguments.
inline constexpr int kSucceeded = 0;
inline constexpr int kRunFailed = 1;
inline constexpr int kBadArguments = 2;

// --help keeps within this many columns: paragraphs below the options, and
// each option's description in its column.
inline constexpr std::size_t kHelpWidth = 80;
inline constexpr std::size_t kHelpOptionColumn = 30;

inline constexpr std::int64_t kMaxHistories = 10000000000;
inline constexpr std::int64_t kMaxSeed = 4294967295;
inline constexpr std::int64_t kMaxThreads = 4096;

// Paragraphs (parted by blank lines) wrapped into lines of at most `width`
// columns, without a newline at the end.
std::string Help(const std::string& text, std::size_t width = kHelpWidth);

// A whole number from `low` to `high` in decimal or exponent notation
// ("1e6", "2.5e3"), rewritten in decimal digits for the option's integer
// type. Refused, as typed: a fraction, a text that is no number, and a
// number outside the range (in CLI::Range's words).
CLI::Validator WholeNumber(std::int64_t low, std::int64_t high);
// A number that is not NaN or infinite.
CLI::Validator FiniteNumber();
// A number above `low` (CLI::Range includes its bounds).
CLI::Validator Above(double low);

// What every example's command line carries.
struct CommonSettings {
  std::int64_t histories = 1000000;
  std::uint32_t seed = 1;
  // The threads each process runs on; by default the cores the standard
  // library reports.
  int threads;
  // Where the threads look up windows and importances: "store" (stores of
  // each thread's own), "table" (one read-only table shared by all), or
  // empty: the table when there is more than one thread.
  std::string lookup;
  // Empty when not asked for.
  std::string jsonPath;
  bool quiet = false;
  bool version = false;

  CommonSettings();
  // Whether the lookups go through one shared table (see `lookup`).
  bool SharedTables() const;
};

// An example's command line: its name and description, the options of
// CommonSettings (--histories, --seed, --threads, --lookup, --json, -q/--quiet,
// --version), and
// those the example adds to App(). Options are listed in --help in the
// order they are added; validators add nothing to the value's type name.
// An example's main, in short:
//
//   struct Settings : qnexample::CommonSettings { double size = 10; };
//   Settings settings;
//   qnexample::CommandLine line("qn-example", "What it does.", settings);
//   line.AddCommonOptions();
//   line.App().add_option("--size", settings.size, "Size, (0, 100]")
//       ->check(qnexample::FiniteNumber())->check(qnexample::Above(0.0))
//       ->check(CLI::Range(0.0, 100.0).description(""));
//   if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) {
//     return *status;
//   }
//
// A later option of every example joins CommonSettings and
// AddCommonOptions.
class CommandLine {
 public:
  // `settings` receives the common values; it holds their defaults.
  CommandLine(const char* program, const std::string& description,
              CommonSettings& settings);

  CLI::App& App() { return fApp; }
  const CLI::App& App() const { return fApp; }
  const char* Program() const { return fProgram; }

  // Every common option, in the order below.
  void AddCommonOptions();
  // The common options one by one, for an example that lists its own
  // between them.
  CLI::Option* AddHistories();
  CLI::Option* AddSeed();
  CLI::Option* AddThreads();
  CLI::Option* AddLookup();
  CLI::Option* AddJson();
  void AddQuietAndVersion();

  // An option taking a file name, which must not be empty.
  CLI::Option* AddFileOption(const std::string& name, std::string& path,
                             const std::string& help);
  // An option taking a file to read, which must not be empty and must name
  // something that exists and is no directory (CLI::ExistingFile: a FIFO
  // or a device, /dev/stdin say, is taken).
  CLI::Option* AddInputFileOption(const std::string& name, std::string& path,
                                  const std::string& help);
  // The same for an option taking one or more files to read.
  CLI::Option* AddInputFileOption(const std::string& name,
                                  std::vector<std::string>& paths,
                                  const std::string& help);
  // An option taking a whole number from `low` to `high` (WholeNumber),
  // its default shown as the variable holds it.
  template <typename Whole>
  CLI::Option* AddWholeOption(const std::string& name, Whole& value,
                              const std::string& help, std::int64_t low,
                              std::int64_t high) {
    return fApp.add_option(name, value, OptionHelp(help))
        ->type_name("INT")
        ->transform(WholeNumber(low, high))
        ->default_str(std::to_string(value));
  }
  // An option taking a finite number (FiniteNumber), for the checks of its
  // range to follow.
  CLI::Option* AddFloatOption(const std::string& name, double& value,
                              const std::string& help);
  // CLI::ExistingFile, shown in --help as nothing more than the type name.
  static CLI::Validator ExistingInput();
  // An option's description wrapped to its column of --help.
  static std::string OptionHelp(const std::string& text);

  // Reads `arguments` (the program's name left out). Nothing when the
  // program is to run; otherwise its exit status: 0 after --help or
  // --version was printed on `out`, kBadArguments after one line on `err`
  // that names the option and shows the value as typed.
  std::optional<int> Parse(const std::vector<std::string>& arguments,
                           std::ostream& out, std::ostream& err);
  std::optional<int> Parse(int argc, const char* const* argv, std::ostream& out,
                           std::ostream& err);

  // Every rank reads the same command line, unless mpirun gave them others:
  // none may go on while another stops. `status` is what Parse returned on
  // this rank and `errorText` what it wrote on its `err` (rank 0 writes on
  // `err` itself, the others on a string). Nothing when every rank goes on;
  // else the status to exit with: this rank's own where it stopped, else
  // kBadArguments, rank 0 having written the failing ranks' messages
  // ("rank R: stopped at its command line: ...") on `err`.
  std::optional<int> AgreeAcrossRanks(Ranks& ranks,
                                      const std::optional<int>& status,
                                      const std::string& errorText,
                                      std::ostream& err) const;

  // "<program>: error: <message on one line>" on `err`; returns `status`.
  int Fail(std::ostream& err, const std::string& message, int status) const;
  // A note of several lines on `err`, each after the first indented.
  void Note(std::ostream& err, const std::string& text) const;

 private:
  const char* fProgram;
  CommonSettings& fSettings;
  CLI::App fApp;
};

}  // namespace qnexample

#endif
