// qn-slab-shield: how much importance sampling and weight windows gain over
// analog Monte Carlo on a deep-penetration shielding problem.

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Biasing.hh"
#include "BiasingFiles.hh"
#include "JsonReport.hh"
#include "Options.hh"
#include "OutputFile.hh"
#include "ProgressBar.hh"
#include "QnException.hh"
#include "QngeombiasVersion.hh"
#include "Report.hh"
#include "Run.hh"
#include "SvgPlot.hh"

namespace {

using namespace slabshield;

constexpr const char* kProgram = "qn-slab-shield";
constexpr int kRunFailed = 1;
constexpr int kBadArguments = 2;

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int Fail(const std::string& message, int status) {
  std::cerr << kProgram << ": error: " << OneLine(message) << '\n';
  return status;
}

// A note of several lines, each after the first indented.
void Note(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  for (bool first = true; std::getline(lines, line); first = false) {
    std::cerr << (first ? std::string(kProgram) + ": note: " : "  ") << line
              << '\n';
  }
}

// The importance algorithm's warning of a large importance ratio, which a
// note has already explained.
bool IsRatioWarning(const char* origin, const char* description) {
  return std::strcmp(origin, "QnImportanceAlgorithm::Warning()") == 0 &&
         std::strstr(description, "ipre_over_ipost ! in") != nullptr;
}

// Library warnings become one line on standard error; a library error means
// the run cannot be trusted, and ends it.
class ReporterScope {
 public:
  ReporterScope(ProgressBar& bar, bool ratioNoted)
      : fPrevious(QnSetExceptionHandler(
            [&bar, ratioNoted](const char* origin, const char* code,
                               QnExceptionSeverity severity,
                               const char* description) {
              const std::string text = std::string(origin) + " " + code + ": " +
                                       OneLine(description);
              if (severity == QnWarning) {
                if (ratioNoted && IsRatioWarning(origin, description)) return;
                bar.Clear();
                std::cerr << kProgram << ": warning: " << text << '\n';
                return;
              }
              throw std::runtime_error("the library reported " + text);
            })) {}
  ~ReporterScope() { QnSetExceptionHandler(fPrevious); }
  ReporterScope(const ReporterScope&) = delete;
  ReporterScope& operator=(const ReporterScope&) = delete;

 private:
  QnExceptionHandler fPrevious;
};

// --help keeps within this many columns: paragraphs below the options, and
// each option's description in its column.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpOptionColumn = 30;

// Paragraphs (parted by blank lines) wrapped into lines of at most `width`
// columns, without a newline at the end.
std::string Help(const std::string& text, std::size_t width = kHelpWidth) {
  std::string help;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find("\n\n", at);
    if (end == std::string::npos) end = text.size();
    help += (help.empty() ? "" : "\n") +
            Wrapped(text.substr(at, end - at), "", "", width);
    at = end + 2;
  }
  help.pop_back();
  return help;
}

std::string Render(void (*writer)(std::ostream&, const Summary&),
                   const Summary& summary) {
  std::ostringstream text;
  writer(text, summary);
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{Help("Transmission of a beam through a slab shield of L mean "
                    "free paths cut "
                    "into N layers: analog Monte Carlo against importance "
                    "sampling, weight "
                    "windows and weight windows learnt from a run. Prints a "
                    "table; --json "
                    "and --plot write the same as "
                    "JSON and as an SVG figure."),
               kProgram};
  app.get_formatter()->column_width(kHelpOptionColumn);
  app.footer(Help(
      "Methods: analog plays no game; importance splits or plays roulette "
      "at every layer crossing, by one importance per layer; weight-window "
      "keeps weights inside one window per layer at every crossing and "
      "collision, with implicit capture. By default the importance rises "
      "by the expected attenuation over one layer, and the windows follow "
      "the inverse importance; --load-importances and --load-windows take "
      "them from biasing files instead (docs/biasing-files.md), and "
      "--save-importances and --save-windows write the ones played with. "
      "generated learns its windows in runs from an analog start "
      "(--learn-iterations runs of --learn-histories) and then plays them as "
      "weight-window does; whenever it runs, also under --method all, "
      "--save-windows writes these."
      "\n\nOutputs: a regular file appears whole "
      "or not at all; links are followed; a device, a FIFO or /dev/stdout "
      "is written in place.\n\nExit status: 0 on success, 2 for bad "
      "arguments, 1 when the run, a file to load or an output file fails."));

  // Every value is taken as text and read by ReadSettings, which shows a
  // bad one as it was typed.
  std::map<std::string, std::string> values;
  std::vector<std::pair<std::string, CLI::Option*>> options;
  for (const ValueOption& option : ValueOptions()) {
    CLI::Option* added =
        app.add_option(option.name, values[option.name],
                       Help(option.help, kHelpWidth - kHelpOptionColumn))
            ->type_name(option.type);
    if (option.defaultValue) added->default_str(*option.defaultValue);
    options.emplace_back(option.name, added);
  }
  // Strays are reported after the values: an option without its value
  // leaves a stray behind, and the missing value is the better message.
  app.allow_extras();
  bool quiet = false;
  bool version = false;
  app.add_flag("-q,--quiet", quiet, "No progress bar and no notes");
  app.add_flag("--version", version,
               "Print the version of libQngeombias and exit");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    return Fail(std::string(error.what()) + " (see --help)", kBadArguments);
  }
  if (version) {
    std::cout << kProgram << ", libQngeombias " << QNGEOMBIAS_VERSION_STRING
              << '\n';
    return 0;
  }

  GivenValues given;
  for (const auto& [name, option] : options) {
    if (option->count() > 0) given[name] = values[name];
  }
  Settings settings;
  if (auto message = ReadSettings(given, settings)) {
    return Fail(*message, kBadArguments);
  }
  const std::vector<std::string> strays = app.remaining();
  if (!strays.empty()) {
    const std::string& stray = strays.front();
    const bool option = stray.size() > 1 && stray[0] == '-' &&
                        !std::isdigit(static_cast<unsigned char>(stray[1]));
    return Fail(option ? stray + " is not an option (see --help)"
                       : "argument not expected: " + stray + " (see --help)",
                kBadArguments);
  }

  try {
    // Checked before the run, so that a bad path costs no time.
    struct Output {
      const char* option;
      std::unique_ptr<OutputFile> file;
    };
    std::vector<Output> outputs;
    for (const auto& [option, path] :
         {std::pair{"--json", &settings.jsonPath},
          std::pair{"--plot", &settings.plotPath},
          std::pair{"--save-importances", &settings.saveImportancesPath},
          std::pair{"--save-windows", &settings.saveWindowsPath}}) {
      if (!path->empty()) {
        outputs.push_back({option, std::make_unique<OutputFile>(*path)});
      }
    }
    // Written in place, two land whole one after the other; renamed, one
    // would replace the other.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      for (std::size_t j = i + 1; j < outputs.size(); ++j) {
        const OutputFile& a = *outputs[i].file;
        const OutputFile& b = *outputs[j].file;
        if (a.SameFileAs(b) && !(a.WrittenInPlace() && b.WrittenInPlace())) {
          return Fail(std::string(outputs[i].option) + " and " +
                          outputs[j].option + " name the same file",
                      kBadArguments);
        }
      }
    }
    // Read before the run too, and whole, so that the run plays with
    // what the file held when it started.
    GivenBiasing loaded;
    if (!settings.loadImportancesPath.empty()) {
      loaded.importances = LoadImportances(settings.loadImportancesPath,
                                           settings.problem.layers);
    }
    if (!settings.loadWindowsPath.empty()) {
      loaded.windows =
          LoadWindows(settings.loadWindowsPath, settings.problem.layers);
    }

    std::optional<std::string> ratioNote;
    if (settings.Runs(Method::kImportance) && loaded.importances.empty()) {
      ratioNote = ImportanceRatioNote(settings.problem, settings.biasing,
                                      settings.importanceRatioGiven);
    }
    if (ratioNote && !quiet) Note(*ratioNote);

    ProgressBar bar(std::cerr, !quiet && StderrIsTerminal());
    std::vector<MethodResult> results;
    {
      ReporterScope reporter(bar, ratioNote.has_value());
      const std::size_t count = settings.methods.size();
      for (std::size_t i = 0; i < count; ++i) {
        const Method method = settings.methods[i];
        std::string label = MethodName(method);
        if (count > 1) {
          label += " " + std::to_string(i + 1) + "/" + std::to_string(count);
        }
        bar.Begin(label,
                  HistoriesToRun(method, settings.biasing, settings.histories));
        results.push_back(RunMethod(
            settings.problem, settings.biasing, method, settings.histories,
            settings.seed, [&bar](std::int64_t done) { bar.Update(done); },
            loaded));
        bar.Clear();
      }
    }

    // The biasing file a method played with.
    const auto played = [&results](Method method) {
      for (const MethodResult& result : results) {
        if (result.method == method) return result.biasingFile;
      }
      return std::string();
    };
    const std::map<std::string, std::string> contents = {
        {"--save-importances", played(Method::kImportance)},
        {"--save-windows",
         played(settings.Runs(Method::kGenerated) ? Method::kGenerated
                                                  : Method::kWeightWindow)}};
    Summary summary =
        Summarise(settings.problem, settings.biasing, settings.histories,
                  settings.seed, std::move(results));
    summary.importancesFile = settings.loadImportancesPath;
    summary.windowsFile = settings.loadWindowsPath;
    for (const Output& output : outputs) {
      const std::string option = output.option;
      if (option == "--json") {
        output.file->Stage(Render(WriteJson, summary));
      } else if (option == "--plot") {
        output.file->Stage(Render(WriteSvg, summary));
      } else {
        output.file->Stage(contents.at(option));
      }
    }
    WriteTable(std::cout, summary);
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write standard output");
    for (const Output& output : outputs) output.file->Commit();
  } catch (const std::exception& error) {
    return Fail(error.what(), kRunFailed);
  }
  return 0;
}
