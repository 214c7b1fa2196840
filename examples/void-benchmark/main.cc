// qn-void-benchmark: the three-dimensional benchmarks with voids and ducts,
// analog against weight windows and importances learnt by the tools library.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Batches.hh"
#include "CommandLine.hh"
#include "Detectors.hh"
#include "ExactFlux.hh"
#include "OutputFile.hh"
#include "ProgressBar.hh"
#include "QnException.hh"
#include "Ranks.hh"
#include "Report.hh"
#include "ReporterScope.hh"
#include "Run.hh"
#include "VoxelMesh.hh"

namespace {

using namespace voidbench;

// Names the program both in the command line's texts and in the reporter's messages.
constexpr const char* kProgram = "qn-void-benchmark";

// The progress bar's count: histories when both the learning and the run
// are given in histories, else CPU milliseconds of the budget.
struct ProgressScale {
  bool byTime = false;
  // Zero means there is no bar: main then skips Begin, and the progress callback returns at once.
  std::int64_t total = 0;
};

// Adds the learning runs and the run that counts into one total, so both must share a unit. With 3
// learning runs of 5 s and a run of 10 s it gives 1000 * (10 + 3 * 5) = 25000 ms; with 3 of 100000
// histories and a run of 1000000 it gives 1300000. When one part is timed and the other counted,
// no common unit exists and the total stays 0.
ProgressScale Scale(const Settings& settings, Method method) {
  // Analog play learns nothing and loaded windows replace the learning, so runs becomes 0 and the
  // learning settings drop out of both sums.
  const bool learns =
      method != Method::kAnalog && settings.loadedWindows.empty();
  const int runs = learns ? settings.learning.iterations : 0;
  // The learning's time budget counts only when there is learning; otherwise it would turn a run
  // given in histories into a timed one.
  if (settings.seconds > 0.0 || (learns && settings.learning.seconds > 0.0)) {
    if (settings.seconds > 0.0 &&
        (!learns || settings.learning.seconds > 0.0)) {
      return {true, static_cast<std::int64_t>(
                        1000.0 *
                        (settings.seconds + runs * settings.learning.seconds))};
    }
    return {};
  }
  return {false, settings.histories + runs * settings.learning.histories};
}

// Why the detector cubes do not fit, naming the option; nothing when they
// do.
std::optional<std::string> DetectorMisfit(const Settings& settings,
                                          const Problem& problem) {
  // A cube exactly as large as a voxel still fits. The two sides come from separate options given
  // in either order, so they can only be compared after parsing.
  if (settings.detectorSide > settings.voxelSide) {
    return "--detector: a cube of " +
           fmt::format("{:g}", settings.detectorSide) +
           " cm is larger than a voxel of " +
           fmt::format("{:g}", settings.voxelSide) + " cm (see --help)";
  }
  for (const DetectorPoint& point : problem.Detectors()) {
    for (std::size_t a = 0; a < 3; ++a) {
      // The cube is centred on the point and reaches half a side each way. Touching a face is
      // allowed: a side of 10 at coordinate 5 spans 0 to 10, and 0 < 0 is false. The mirror faces
      // at 0 are limits like the outer ones.
      if (point.point[a] - 0.5 * settings.detectorSide < 0.0 ||
          point.point[a] + 0.5 * settings.detectorSide > problem.Size()[a]) {
        return "--detector: a cube of " +
               fmt::format("{:g}", settings.detectorSide) + " cm at detector " +
               point.set + " reaches outside the box (see --help)";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Works in stages whose order matters: parse and agree on the arguments, open the output files,
// build the mesh, load and check the windows, compute the exact reference, play each method, then
// write. The ranks follow the same path until the methods are done, so a reason to stop that only
// one rank sees goes through Agree or Together first.
int main(int argc, char** argv) {
  // Under mpirun, R processes of N threads each; rank 0 alone prints and
  // writes the files.
  qnexample::Ranks ranks(argc, argv);
  // Decides who prints, opens files and draws the bar; the other ranks still make the same calls
  // on ranks.
  const bool root = ranks.IsRoot();
  Settings settings;
  std::string caseName = "ii";
  std::string methodName = "all";
  std::string aim = "scores";
  std::string saveWindowsPath;
  std::string loadWindowsPath;
  qnexample::CommandLine line(
      kProgram,
      "The three-dimensional benchmarks with void regions and ducts (one "
      "speed, isotropic scattering, an octant with three mirror faces), on a "
      "mesh of cubic voxels: analog Monte Carlo against weight windows and "
      "importances learnt by the tools library from an analog start. Prints "
      "the flux at every detector per method, with the exact uncollided "
      "reference in case i; --json writes the same as JSON, which "
      "examples/void-benchmark/plot.py draws.",
      settings);
  CLI::App& app = line.App();
  app.footer(qnexample::Help(
      "Threads and ranks: --threads N plays on N threads, and mpirun -np R "
      "qn-void-benchmark ... on R processes of N threads each (when built "
      "with Open MPI); rank 0 prints and writes the files. For one seed the "
      "output is the same, byte for byte but for the times and what is made "
      "of them, for every N and R, the learning included; not with --seconds "
      "or --learn-seconds, whose histories depend on the machine, the "
      "threads and the ranks.\n\n"
      "Exit status: 0 on success, 2 for bad arguments, 1 when the run, a file "
      "to load (windows of another mesh included) or an output file fails."));
  using Line = qnexample::CommandLine;
  app.add_option("--problem", settings.problem,
                 Line::OptionHelp("1: a void; 2: a straight duct; 3: a dog-leg "
                                  "duct"))
      ->check(CLI::IsMember({1, 2, 3}).description(""))
      ->capture_default_str();
  // Kept as text while parsing and turned into settings.c afterwards; --method and --aim are
  // handled the same way.
  app.add_option("--case", caseName,
                 Line::OptionHelp("i: pure absorber; ii: half the total cross "
                                  "section scatters"))
      ->check(CLI::IsMember({"i", "ii"}).description(""))
      ->capture_default_str();
  app.add_option("--method", methodName,
                 Line::OptionHelp("analog, weight-window, importance, or all"))
      ->check(CLI::IsMember({"analog", "weight-window", "importance", "all"})
                  .description(""))
      ->capture_default_str();
  CLI::Option* historiesOption = line.AddHistories();
  CLI::Option* secondsOption =
      app.add_option("--seconds", settings.seconds,
                     Line::OptionHelp("A CPU-time budget per method instead of "
                                      "--histories, after the learning; "
                                      "every thread's and rank's CPU time "
                                      "counts, and the answer depends on "
                                      "the machine"))
          ->check(qnexample::FiniteNumber())
          ->check(qnexample::Above(0.0));
  // Makes the parser refuse both options together, so a run has one kind of limit.
  historiesOption->excludes(secondsOption);
  line.AddSeed();
  line.AddThreads();
  line.AddLookup()->description(Line::OptionHelp(
      "Windows and importances looked up in stores of each thread's own "
      "(store) or in one table shared by the threads (table); the same "
      "answers (default: table)"));
  app.add_option("--voxel", settings.voxelSide,
                 Line::OptionHelp("Side of the cubic voxels in cm; it must "
                                  "divide 10 cm"))
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            double side = 0.0;
            try {
              side = std::stod(text);
            } catch (const std::exception&) {
              return "a number is needed, not " + text;
            }
            // CLI11 takes an empty string from a validator as acceptance and any other text as the
            // error message, hence the empty result for a side that divides.
            return DividesRegions(side) ? std::string()
                                        : text + " does not divide 10 cm";
          },
          ""))
      ->capture_default_str();
  // Only the sign and finiteness are checked here. The limit set by the voxel's side has to wait
  // for DetectorMisfit, since --voxel may come later on the command line.
  app.add_option("--detector", settings.detectorSide,
                 Line::OptionHelp("Side of the detector cubes in cm, at most a "
                                  "voxel's"))
      ->check(qnexample::FiniteNumber())
      ->check(qnexample::Above(0.0))
      ->capture_default_str();
  line.AddWholeOption("--learn-iterations", settings.learning.iterations,
                      "Learning runs before the run that counts, 1 to 20", 1,
                      20);
  // The pointer is kept so that --learn-seconds can exclude this option below.
  CLI::Option* learnHistoriesOption = line.AddWholeOption(
      "--learn-histories", settings.learning.histories,
      "Histories per learning run, 1 to 1e10", 1, qnexample::kMaxHistories);
  app.add_option("--learn-seconds", settings.learning.seconds,
                 Line::OptionHelp("A CPU-time budget per learning run instead "
                                  "of --learn-histories; as --seconds, the "
                                  "windows learnt depend on the machine"))
      ->check(qnexample::FiniteNumber())
      ->check(qnexample::Above(0.0))
      ->excludes(learnHistoriesOption);
  app.add_option(
         "--aim", aim,
         Line::OptionHelp("What the learnt windows aim at: scores (S/W, "
                          "even relative errors at every detector) or "
                          "population (W/N)"))
      ->check(CLI::IsMember({"scores", "population"}).description(""))
      ->capture_default_str();
  app.add_option("--response-power", settings.learning.responsePower,
                 Line::OptionHelp("S/W weights each learning cube by its flux "
                                  "to this power, negated; 0 to 4"))
      ->check(CLI::Range(0.0, 4.0).description(""))
      ->capture_default_str();
  app.add_option("--learn-detector", settings.learning.detectorSide,
                 Line::OptionHelp("Side in cm of the cubes centred on the "
                                  "detector points that the learning runs "
                                  "score in, up to 100: larger than the "
                                  "detectors', so that short runs see the "
                                  "faint ones"))
      ->check(qnexample::FiniteNumber())
      ->check(qnexample::Above(0.0))
      ->check(CLI::Range(0.0, 100.0).description(""))
      ->capture_default_str();
  line.AddJson();
  line.AddFileOption("--save-windows", saveWindowsPath,
                     "Write the weight windows played to FILE");
  line.AddFileOption("--load-windows", loadWindowsPath,
                     "Play the weight windows of FILE instead of learning "
                     "them")
      ->check(CLI::Validator(CLI::ExistingFile).description(""));
  line.AddQuietAndVersion();
  // Ranks other than 0 parse into these buffers, so that help and errors are printed once rather
  // than once per rank.
  std::ostringstream otherOut, otherErr;
  const auto status = line.Parse(argc, argv, root ? std::cout : otherOut,
                                 root ? std::cerr : otherErr);
  // Prints on rank 0 only, but gives every rank the same exit code to return.
  const auto Fail = [&line, root](const std::string& message, int code) {
    return root ? line.Fail(std::cerr, message, code) : code;
  };
  // A value here is the exit code to stop with; an empty optional means that the run goes on.
  if (const auto stop =
          line.AgreeAcrossRanks(ranks, status, otherErr.str(), std::cerr)) {
    return *stop;
  }

  // The tables are faster on one thread too: the stores' map search was a
  // quarter of a biased run.
  if (settings.lookup.empty()) settings.lookup = "table";
  // The IsMember checks leave just two possible texts for the case and for the aim, so the else
  // branches cannot hide a misspelt value.
  settings.c = caseName == "i" ? Case::kAbsorber : Case::kScatterer;
  settings.learning.aim = aim == "scores" ? Aim::kScores : Aim::kPopulation;
  // The dereference relies on ParseMethod knowing each single name that the --method check admits;
  // "all" is taken out before it gets there.
  const std::vector<Method> methods =
      methodName == "all" ? AllMethods()
                          : std::vector<Method>{*ParseMethod(methodName)};
  const Problem problem(settings.problem, settings.c);
  const std::optional<std::string> misfit = DetectorMisfit(settings, problem);
  std::vector<std::string> failures;
  // Each rank hands in its own misfit or an empty string, and all of them stop if one did. A rank
  // without a misfit of its own reports the joined failures of the others.
  if (!ranks.Agree(
          misfit ? "stopped at its command line: " + *misfit : std::string(),
          failures)) {
    return Fail(misfit ? *misfit : qnexample::JoinedFailures(failures),
                qnexample::kBadArguments);
  }
  // Ranks other than 0 are treated as quiet, so a single bar is drawn.
  const bool quiet = settings.quiet || !root;

  try {
    // Checked before the run, so that a bad path costs no time; by rank 0,
    // which writes them.
    std::vector<std::pair<std::string, std::unique_ptr<qnexample::OutputFile>>>
        outputs;
    ranks.Together([&] {
      // The other ranks leave outputs empty. They still enter Together, which is called on every
      // rank.
      if (!root) return;
      if (!settings.jsonPath.empty()) {
        outputs.emplace_back("--json", std::make_unique<qnexample::OutputFile>(
                                           settings.jsonPath));
      }
      if (!saveWindowsPath.empty()) {
        outputs.emplace_back(
            "--save-windows",
            std::make_unique<qnexample::OutputFile>(saveWindowsPath));
      }
    });
    // Written in place, two land whole one after the other; renamed, one
    // would replace the other. Bad arguments, on every rank.
    std::string clash;
    // Compares each pair of outputs once and stops at the first clash. On ranks other than 0 the
    // list is empty and so is the clash.
    for (std::size_t i = 0; i < outputs.size() && clash.empty(); ++i) {
      for (std::size_t j = i + 1; j < outputs.size() && clash.empty(); ++j) {
        const qnexample::OutputFile& a = *outputs[i].second;
        const qnexample::OutputFile& b = *outputs[j].second;
        if (a.SameFileAs(b) && !(a.WrittenInPlace() && b.WrittenInPlace())) {
          clash = outputs[i].first + " and " + outputs[j].first +
                  " name the same file";
        }
      }
    }
    if (!ranks.Agree(clash, failures)) {
      return Fail(clash, qnexample::kBadArguments);
    }
    // Needed before the windows are checked, as ReadWindows compares them with this mesh.
    const VoxelMesh mesh(problem, settings.voxelSide);
    // Read before the run, and whole, by every rank.
    ranks.Together([&] {
      if (loadWindowsPath.empty()) return;
      std::ifstream in(loadWindowsPath);
      std::ostringstream text;
      text << in.rdbuf();
      // A stream that failed to open keeps its fail state, so this one test after the copy also
      // catches a missing or unreadable file.
      if (!in) throw std::runtime_error("cannot read " + loadWindowsPath);
      // RunMethod gets the windows through settings, and a text that is not empty also tells Scale
      // that no learning takes place.
      settings.loadedWindows = text.str();
    });

    qnexample::ProgressBar bar(std::cerr,
                               !quiet && qnexample::StderrIsTerminal());
    // Shared by the reporter and the progress callback, so that a message and a redraw of the bar
    // do not mix. Declared before the reporter, it is destroyed after it.
    std::mutex terminal;
    qnexample::ReporterScope reporter(kProgram, bar, terminal);
    ranks.Together([&] {
      // The result of ReadWindows is dropped: the call is there to reject bad windows before any
      // history is played, with the file's path put before the message.
      if (settings.loadedWindows.empty()) return;
      try {
        ReadWindows(settings.loadedWindows, mesh);
      } catch (const std::exception& error) {
        throw std::runtime_error(loadWindowsPath + ": " + error.what());
      }
    });
    Summary summary;
    // Assigned only now, when the lookup, case, aim and loaded windows have their final values.
    summary.settings = settings;
    summary.detectors = problem.Detectors();
    summary.voxelCounts = {mesh.Counts()[0], mesh.Counts()[1],
                           mesh.Counts()[2]};
    summary.windowsFile = loadWindowsPath;
    // The reference holds only without scattering, hence case i, and only rank 0 writes it out.
    if (root && settings.c == Case::kAbsorber) {
      // Each detector's integrations on a thread of the run's.
      const ExactFlux exact(problem);
      const std::vector<DetectorPoint>& points = problem.Detectors();
      // One batch per detector, so k is the detector's index. The threads share one ExactFlux,
      // whose methods are const.
      qnexample::PlayBatches(
          static_cast<std::int64_t>(points.size()), settings.threads,
          [&](std::int64_t k, int) {
            const DetectorPoint& point = points[static_cast<std::size_t>(k)];
            return ExactValue{
                exact.PointByFaces(point.point),
                exact.CubeAverage(point.point, settings.detectorSide)};
          },
          [&](std::int64_t, const ExactValue& value) {
            // No index is stored with the value, so the results must arrive one at a time and in
            // the order of k to line up with summary.detectors.
            summary.exact.push_back(value);
          });
    }
    for (std::size_t i = 0; i < methods.size(); ++i) {
      const Method method = methods[i];
      std::string label = MethodName(method);
      if (methods.size() > 1) {
        // Adds the position in the list, such as " 2/3" for the second of three methods.
        label +=
            " " + std::to_string(i + 1) + "/" + std::to_string(methods.size());
      }
      const ProgressScale scale = Scale(settings, method);
      if (scale.total > 0) bar.Begin(label, scale.total);
      // Taken anew for each method, so the time shown starts from zero. In a timed run, 2.5 CPU
      // seconds on rank 0 of 4 ranks show as 1000 * 4 * 2.5 = 10000 ms.
      const double start = CpuSeconds();
      summary.results.push_back(RunMethod(
          settings, method,
          [&](std::int64_t done) {
            if (scale.total <= 0) return;
            // Taken because the callback and the reporter both write to the terminal.
            const std::lock_guard<std::mutex> lock(terminal);
            // The budget is every rank's CPU time; rank 0's, times
            // the ranks, stands for it.
            bar.Update(scale.byTime
                           ? static_cast<std::int64_t>(1000.0 * ranks.Size() *
                                                       (CpuSeconds() - start))
                           : done);
          },
          &ranks));
      bar.Clear();
    }
    // The other ranks have played their share and have nothing to write.
    if (!root) return qnexample::kSucceeded;

    // Every file is staged before the table is printed and before any is committed, so an
    // exception on the way leaves all of them uncommitted.
    for (auto& [option, file] : outputs) {
      if (option == "--json") {
        std::ostringstream json;
        WriteJson(json, summary);
        file->Stage(json.str());
      } else {
        // Find gives null when the weight window method was not played. Here windowsFile is the
        // text to write, whereas summary.windowsFile is the path that was loaded.
        const MethodResult* windows = summary.Find(Method::kWeightWindow);
        file->Stage(windows ? windows->windowsFile : std::string());
      }
    }
    WriteTable(std::cout, summary);
    // Output may still sit in the buffer, so a full disk or closed pipe can show only after the
    // flush; the test must follow it.
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write standard output");
    for (auto& output : outputs) output.second->Commit();
  } catch (const std::exception& error) {
    // Failures of files, windows and the run itself all arrive here as exceptions, apart from bad
    // arguments, which return their own code above.
    return Fail(error.what(), qnexample::kRunFailed);
  }
  return qnexample::kSucceeded;
}
