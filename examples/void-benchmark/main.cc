// qn-void-benchmark: the three-dimensional benchmarks with voids and ducts,
// analog against weight windows and importances learnt by the tools library.

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Detectors.hh"
#include "ExactFlux.hh"
#include "OutputFile.hh"
#include "QnException.hh"
#include "QngeombiasVersion.hh"
#include "Report.hh"
#include "Run.hh"
#include "VoxelMesh.hh"

namespace {

using namespace voidbench;

constexpr const char* kProgram = "qn-void-benchmark";
constexpr int kRunFailed = 1;
constexpr int kBadArguments = 2;

int Fail(const std::string& message, int status) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  std::cerr << kProgram << ": error: " << line << '\n';
  return status;
}

// Library warnings become one line on standard error; a library error means
// the run cannot be trusted, and ends it.
class ReporterScope {
 public:
  ReporterScope()
      : fPrevious(QnSetExceptionHandler([](const char* origin, const char* code,
                                           QnExceptionSeverity severity,
                                           const char* description) {
          std::string text =
              std::string(origin) + " " + code + ": " + description;
          for (char& c : text) {
            if (c == '\n') c = ' ';
          }
          if (severity == QnWarning) {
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

// A whole number of at least 1, also written as 1e6.
struct WholeNumber : CLI::Validator {
  WholeNumber() {
    name_ = "WHOLE";
    func_ = [](const std::string& text) -> std::string {
      double value = 0.0;
      std::size_t used = 0;
      try {
        value = std::stod(text, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != text.size() || !(value >= 1.0) || value > 1e15 ||
          value != std::floor(value)) {
        return "a whole number from 1 to 1e15 is needed, not " + text;
      }
      return {};
    };
  }
};

std::int64_t ToWhole(const std::string& text) {
  return static_cast<std::int64_t>(std::stod(text));
}

// The progress of a run on a terminal: the method and its histories done.
class ProgressLine {
 public:
  explicit ProgressLine(bool show) : fShow(show) {}
  void Begin(const std::string& label) { fLabel = label; }
  void Update(std::int64_t done) {
    if (!fShow || done % 16384 != 0) return;
    std::fprintf(stderr, "\r%s: %lld histories", fLabel.c_str(),
                 static_cast<long long>(done));
    std::fflush(stderr);
  }
  void Clear() {
    if (fShow) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool fShow;
  std::string fLabel;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The three-dimensional benchmarks with void regions and ducts (one "
      "speed, isotropic scattering, an octant with three mirror faces), on a "
      "mesh of cubic voxels: analog Monte Carlo against weight windows and "
      "importances learnt by the tools library from an analog start. Prints "
      "the flux at every detector per method, with the exact uncollided "
      "reference in case i; --json writes the same as JSON.",
      kProgram};
  app.footer(
      "Exit status: 0 on success, 2 for bad arguments, 1 when the run, a file "
      "to load or an output file fails.");
  // An option given twice takes its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  Settings settings;
  std::string caseName = "ii";
  std::string methodName = "all";
  std::string histories = "1000000";
  std::string learnHistories = "100000";
  std::string aim = "scores";
  std::string jsonPath;
  std::string saveWindowsPath;
  std::string loadWindowsPath;
  bool quiet = false;
  bool version = false;
  app.add_option("--problem", settings.problem,
                 "1: a void; 2: a straight duct; 3: a dog-leg duct")
      ->check(CLI::IsMember({1, 2, 3}))
      ->capture_default_str();
  app.add_option("--case", caseName,
                 "i: pure absorber; ii: half the total cross section scatters")
      ->check(CLI::IsMember({"i", "ii"}))
      ->capture_default_str();
  app.add_option("--method", methodName,
                 "analog, weight-window, importance, or all")
      ->check(CLI::IsMember({"analog", "weight-window", "importance", "all"}))
      ->capture_default_str();
  CLI::Option* historiesOption =
      app.add_option("--histories", histories,
                     "Histories per method, after the learning")
          ->check(WholeNumber())
          ->capture_default_str();
  CLI::Option* secondsOption =
      app.add_option("--seconds", settings.seconds,
                     "A CPU-time budget per method instead, after the "
                     "learning, in seconds")
          ->check(CLI::PositiveNumber);
  historiesOption->excludes(secondsOption);
  app.add_option("--seed", settings.seed, "Seed of the random streams")
      ->capture_default_str();
  app.add_option("--voxel", settings.voxelSide,
                 "Side of the cubic voxels in cm; it must divide 10 cm")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            double side = 0.0;
            try {
              side = std::stod(text);
            } catch (const std::exception&) {
              return "a number is needed, not " + text;
            }
            return DividesRegions(side) ? std::string()
                                        : text + " does not divide 10 cm";
          },
          "CM", "divides 10 cm"))
      ->capture_default_str();
  CLI::Option* detectorOption =
      app.add_option("--detector", settings.detectorSide,
                     "Side of the detector cubes in cm, at most a voxel's")
          ->check(CLI::PositiveNumber)
          ->capture_default_str();
  app.add_option("--learn-iterations", settings.learning.iterations,
                 "Learning runs before the run that counts")
      ->check(CLI::Range(1, 20))
      ->capture_default_str();
  CLI::Option* learnHistoriesOption =
      app.add_option("--learn-histories", learnHistories,
                     "Histories per learning run")
          ->check(WholeNumber())
          ->capture_default_str();
  app.add_option("--learn-seconds", settings.learning.seconds,
                 "A CPU-time budget per learning run instead, in seconds")
      ->check(CLI::PositiveNumber)
      ->excludes(learnHistoriesOption);
  app.add_option("--aim", aim,
                 "What the learnt windows aim at: scores (S/W, equal relative "
                 "errors at every detector) or population (W/N)")
      ->check(CLI::IsMember({"scores", "population"}))
      ->capture_default_str();
  app.add_option("--response-power", settings.learning.responsePower,
                 "S/W weights each detector by its flux to this power, "
                 "negated")
      ->check(CLI::Range(0.0, 4.0))
      ->capture_default_str();
  app.add_option("--json", jsonPath, "Write the report as JSON to FILE")
      ->type_name("FILE");
  app.add_option("--save-windows", saveWindowsPath,
                 "Write the weight windows played to FILE")
      ->type_name("FILE");
  app.add_option("--load-windows", loadWindowsPath,
                 "Play the weight windows of FILE instead of learning them")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
  app.add_flag("-q,--quiet", quiet, "No progress indicator");
  app.add_flag("--version", version, "Print the version and exit");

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
  settings.c = caseName == "i" ? Case::kAbsorber : Case::kScatterer;
  settings.histories = ToWhole(histories);
  settings.learning.histories = ToWhole(learnHistories);
  settings.learning.aim = aim == "scores" ? Aim::kScores : Aim::kPopulation;
  std::vector<Method> methods;
  if (methodName == "all") {
    methods = AllMethods();
  } else {
    methods = {*ParseMethod(methodName)};
  }

  const Problem problem(settings.problem, settings.c);
  if (settings.detectorSide > settings.voxelSide) {
    return Fail("--detector: a cube of " + detectorOption->as<std::string>() +
                    " cm is larger than a voxel of " +
                    std::to_string(settings.voxelSide) + " cm (see --help)",
                kBadArguments);
  }
  for (const DetectorPoint& point : problem.Detectors()) {
    for (std::size_t a = 0; a < 3; ++a) {
      if (point.point[a] - 0.5 * settings.detectorSide < 0.0 ||
          point.point[a] + 0.5 * settings.detectorSide > problem.Size()[a]) {
        return Fail("--detector: a cube of " +
                        detectorOption->as<std::string>() + " cm at detector " +
                        point.set + " reaches outside the box (see --help)",
                    kBadArguments);
      }
    }
  }

  try {
    ReporterScope reporter;
    std::vector<std::pair<std::string, OutputFile>> outputs;
    if (!jsonPath.empty()) outputs.emplace_back("--json", OutputFile(jsonPath));
    if (!saveWindowsPath.empty()) {
      outputs.emplace_back("--save-windows", OutputFile(saveWindowsPath));
    }
    const VoxelMesh mesh(problem, settings.voxelSide);
    if (!loadWindowsPath.empty()) {
      std::ifstream in(loadWindowsPath);
      std::ostringstream text;
      text << in.rdbuf();
      if (!in) throw std::runtime_error("cannot read " + loadWindowsPath);
      settings.loadedWindows = text.str();
      try {
        ReadWindows(settings.loadedWindows, mesh);
      } catch (const std::exception& error) {
        throw std::runtime_error(loadWindowsPath + ": " + error.what());
      }
    }

    Summary summary;
    summary.settings = settings;
    summary.detectors = problem.Detectors();
    summary.voxelCounts = {mesh.Counts()[0], mesh.Counts()[1],
                           mesh.Counts()[2]};
    summary.windowsFile = loadWindowsPath;
    if (settings.c == Case::kAbsorber) {
      const ExactFlux exact(problem);
      for (const DetectorPoint& point : problem.Detectors()) {
        summary.exact.push_back(
            {exact.PointByFaces(point.point),
             exact.CubeAverage(point.point, settings.detectorSide)});
      }
    }
    ProgressLine progress(!quiet && isatty(STDERR_FILENO));
    for (Method method : methods) {
      progress.Begin(MethodName(method));
      summary.results.push_back(
          RunMethod(settings, method,
                    [&progress](std::int64_t n) { progress.Update(n); }));
      progress.Clear();
    }
    WriteTable(std::cout, summary);
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write standard output");
    for (auto& [option, file] : outputs) {
      if (option == "--json") {
        std::ostringstream json;
        WriteJson(json, summary);
        file.Write(json.str());
      } else {
        const MethodResult* windows = summary.Find(Method::kWeightWindow);
        file.Write(windows ? windows->windowsFile : std::string());
      }
    }
  } catch (const std::exception& error) {
    return Fail(error.what(), kRunFailed);
  }
  return 0;
}
