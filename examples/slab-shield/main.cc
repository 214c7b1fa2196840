// qn-slab-shield: how much importance sampling and weight windows gain over
// analog Monte Carlo on a deep-penetration shielding problem.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "JsonReport.hh"
#include "OutputFile.hh"
#include "Problem.hh"
#include "ProgressBar.hh"
#include "QnException.hh"
#include "Report.hh"
#include "Run.hh"
#include "SvgPlot.hh"

namespace {

using namespace slabshield;

constexpr const char* kProgram = "qn-slab-shield";
constexpr int kRunFailed = 1;
constexpr int kBadArguments = 2;
constexpr std::int64_t kMaxSeed = 4294967295;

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

// Library warnings become one line on standard error; a library error means
// the run cannot be trusted, and ends it.
class ReporterScope {
 public:
  explicit ReporterScope(ProgressBar& bar)
      : fPrevious(QnSetExceptionHandler(
            [&bar](const char* origin, const char* code,
                   QnExceptionSeverity severity, const char* description) {
              const std::string text = std::string(origin) + " " + code + ": " +
                                       OneLine(description);
              if (severity == QnWarning) {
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

std::string Render(void (*writer)(std::ostream&, const Summary&),
                   const Summary& summary) {
  std::ostringstream text;
  writer(text, summary);
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Transmission of a beam through a slab shield of L mean free paths cut "
      "into N layers: analog Monte Carlo against importance sampling and "
      "weight windows. Prints a table; --json and --plot write the same as "
      "JSON and as an SVG figure.",
      kProgram};
  app.footer(
      "Methods: analog plays no game; importance splits or plays roulette "
      "at every layer crossing, by one importance per layer; weight-window "
      "keeps weights inside one window per layer at every crossing and "
      "collision, with implicit capture. By default the importance rises "
      "by the expected attenuation over one layer, and the windows follow "
      "the inverse importance.\n\nExit status: 0 on success, 2 for bad "
      "arguments, 1 when the run or an output file fails.");

  Problem problem;
  problem.thickness = 15.0;
  problem.layers = 15;
  problem.scatter = 0.5;
  BiasingParameters biasing;
  std::string model = ModelName(problem.model);
  std::string method = "all";
  std::int64_t histories = 1000000;
  std::int64_t seed = 1;
  std::string jsonPath;
  std::string plotPath;

  app.add_option("--model", model,
                 "rod: along +x or -x only; slab3d: isotropic scattering")
      ->check(CLI::IsMember({"rod", "slab3d"}))
      ->capture_default_str();
  app.add_option("--method", method, "One method, or all three")
      ->check(CLI::IsMember({"analog", "importance", "weight-window", "all"}))
      ->capture_default_str();
  app.add_option("--histories", histories, "Source particles per method")
      ->capture_default_str();
  app.add_option("--thickness", problem.thickness,
                 "Slab thickness L in mean free paths, (0, 500]")
      ->capture_default_str();
  app.add_option("--layers", problem.layers, "Number of layers N, 1 to 100000")
      ->capture_default_str();
  app.add_option("--scatter", problem.scatter,
                 "Scattering probability per collision c, [0, 1]")
      ->capture_default_str();
  app.add_option("--seed", seed, "Random seed, 0 to 4294967295")
      ->capture_default_str();
  CLI::Option* ratioOption = app.add_option(
      "--importance-ratio", biasing.importanceRatio,
      "Importance of a layer over the one before it (default: the expected "
      "attenuation over one layer)");
  app.add_option("--upper-factor", biasing.upperFactor,
                 "Weight window: upper bound over lower bound, (1, 1e6]")
      ->capture_default_str();
  app.add_option("--survival-factor", biasing.survivalFactor,
                 "Weight window: survival weight over lower bound, [1, upper "
                 "factor]")
      ->capture_default_str();
  app.add_option("--roulette-limit", biasing.rouletteLimit,
                 "Weight window: a roulette survivor gains at most this "
                 "factor, 1 to 1e6")
      ->capture_default_str();
  app.add_option("--json", jsonPath, "Write the results as JSON to FILE")
      ->type_name("FILE");
  app.add_option("--plot", plotPath,
                 "Write the weight crossing each layer boundary as SVG to FILE")
      ->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    return Fail(std::string(error.what()) + " (see --help)", kBadArguments);
  }

  problem.model = *ParseModel(model);
  if (auto message = CheckProblem(problem)) {
    return Fail(*message, kBadArguments);
  }
  if (histories < 1) {
    return Fail("--histories must be at least 1 (got " +
                    std::to_string(histories) + ")",
                kBadArguments);
  }
  if (seed < 0 || seed > kMaxSeed) {
    return Fail(
        "--seed must lie in 0 to 4294967295 (got " + std::to_string(seed) + ")",
        kBadArguments);
  }
  if (ratioOption->count() == 0) {
    biasing.importanceRatio = DefaultImportanceRatio(problem);
  }
  if (auto message = CheckBiasing(problem, biasing)) {
    return Fail(*message, kBadArguments);
  }
  if (!jsonPath.empty() && jsonPath == plotPath) {
    return Fail("--json and --plot name the same file", kBadArguments);
  }

  std::vector<Method> methods;
  if (method == "all") {
    methods = {Method::kAnalog, Method::kImportance, Method::kWeightWindow};
  } else {
    methods = {*ParseMethod(method)};
  }

  try {
    // Checked before the run, so that a bad path costs no time.
    std::unique_ptr<OutputFile> json;
    std::unique_ptr<OutputFile> plot;
    if (!jsonPath.empty()) json = std::make_unique<OutputFile>(jsonPath);
    if (!plotPath.empty()) plot = std::make_unique<OutputFile>(plotPath);

    ProgressBar bar(std::cerr, StderrIsTerminal());
    std::vector<MethodResult> results;
    {
      ReporterScope reporter(bar);
      for (Method each : methods) {
        bar.Begin(MethodName(each), histories);
        results.push_back(RunMethod(
            problem, biasing, each, histories, static_cast<std::uint32_t>(seed),
            [&bar](std::int64_t done) { bar.Update(done); }));
        bar.Clear();
      }
    }

    const Summary summary =
        Summarise(problem, biasing, histories, static_cast<std::uint32_t>(seed),
                  std::move(results));
    if (json) json->Stage(Render(WriteJson, summary));
    if (plot) plot->Stage(Render(WriteSvg, summary));
    WriteTable(std::cout, summary);
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write standard output");
    if (json) json->Commit();
    if (plot) plot->Commit();
  } catch (const std::exception& error) {
    return Fail(error.what(), kRunFailed);
  }
  return 0;
}
