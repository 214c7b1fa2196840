// qn-slab-shield: how much importance sampling and weight windows gain over
// analog Monte Carlo on a deep-penetration shielding problem.

#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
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
#include "Ranks.hh"
#include "Report.hh"
#include "ReporterScope.hh"
#include "Run.hh"

namespace {

using namespace slabshield;

using qnexample::kBadArguments;
using qnexample::kRunFailed;
using qnexample::OutputFile;
using qnexample::ProgressBar;
using qnexample::StderrIsTerminal;

// The importance algorithm's warning of a large importance ratio, which a
// note has already explained.
bool IsRatioWarning(const char* origin, const char* description) {
  return std::strcmp(origin, "QnImportanceAlgorithm::Warning()") == 0 &&
         std::strstr(description, "ipre_over_ipost ! in") != nullptr;
}

std::string Render(void (*writer)(std::ostream&, const Summary&),
                   const Summary& summary) {
  std::ostringstream text;
  writer(text, summary);
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  // Under mpirun, R processes of N threads each; rank 0 alone prints and
  // writes the files.
  qnexample::Ranks ranks(argc, argv);
  const bool root = ranks.IsRoot();
  Settings settings;
  Options options(settings);
  std::ostringstream otherOut, otherErr;
  const auto status = options.Parse(
      std::vector<std::string>(argv + std::min(argc, 1), argv + argc),
      root ? std::cout : otherOut, root ? std::cerr : otherErr);
  const qnexample::CommandLine& line = options.Line();
  const auto Fail = [&line, root](const std::string& message, int code) {
    return root ? line.Fail(std::cerr, message, code) : code;
  };
  if (const auto stop =
          line.AgreeAcrossRanks(ranks, status, otherErr.str(), std::cerr)) {
    return *stop;
  }
  const bool quiet = settings.quiet || !root;

  try {
    // Checked before the run, so that a bad path costs no time; by rank 0,
    // which writes them.
    struct Output {
      const char* option;
      std::unique_ptr<OutputFile> file;
    };
    std::vector<Output> outputs;
    GivenBiasing loaded;
    std::optional<std::string> ratioNote;
    ranks.Together([&] {
      for (const auto& [option, path] :
           {std::pair{"--json", &settings.jsonPath},
            std::pair{"--save-importances", &settings.saveImportancesPath},
            std::pair{"--save-windows", &settings.saveWindowsPath},
            std::pair{"--save-sums", &settings.saveSumsPath}}) {
        if (root && !path->empty()) {
          outputs.push_back({option, std::make_unique<OutputFile>(*path)});
        }
      }
    });
    // Written in place, two land whole one after the other; renamed, one
    // would replace the other. Bad arguments, on every rank.
    std::string clash;
    for (std::size_t i = 0; i < outputs.size() && clash.empty(); ++i) {
      for (std::size_t j = i + 1; j < outputs.size() && clash.empty(); ++j) {
        const OutputFile& a = *outputs[i].file;
        const OutputFile& b = *outputs[j].file;
        if (a.SameFileAs(b) && !(a.WrittenInPlace() && b.WrittenInPlace())) {
          clash = std::string(outputs[i].option) + " and " + outputs[j].option +
                  " name the same file";
        }
      }
    }
    std::vector<std::string> failures;
    if (!ranks.Agree(clash, failures)) return Fail(clash, kBadArguments);
    ranks.Together([&] {
      // Read before the run too, and whole, so that the run plays with
      // what the file held when it started; by every rank.
      if (!settings.loadImportancesPath.empty()) {
        loaded.importances = LoadImportances(settings.loadImportancesPath,
                                             settings.problem.layers);
      }
      if (!settings.loadWindowsPath.empty()) {
        loaded.windows =
            LoadWindows(settings.loadWindowsPath, settings.problem.layers);
      }
      for (const std::string& path : settings.mergeSumsPaths) {
        loaded.sums.push_back(LoadSums(path, settings.problem.layers));
      }
      if (settings.Runs(Method::kImportance) && loaded.importances.empty()) {
        ratioNote = ImportanceRatioNote(settings.problem, settings.biasing,
                                        settings.importanceRatioGiven);
      }
    });
    if (ratioNote && !quiet) line.Note(std::cerr, *ratioNote);

    ProgressBar bar(std::cerr, !quiet && StderrIsTerminal());
    std::mutex terminal;
    std::vector<MethodResult> results;
    {
      qnexample::ReporterScope reporter(
          kProgram, bar, terminal,
          ratioNote.has_value() ? IsRatioWarning : nullptr);
      // One bar for the whole run, learning included, naming the phase.
      const BiasingParameters& biasing = settings.biasing;
      std::int64_t total = 0;
      for (const Method method : settings.methods) {
        total += HistoriesToRun(method, biasing, settings.histories);
      }
      const std::size_t count = settings.methods.size();
      std::int64_t before = 0;
      for (std::size_t i = 0; i < count; ++i) {
        const Method method = settings.methods[i];
        std::string name = MethodName(method);
        if (count > 1) {
          name += " " + std::to_string(i + 1) + "/" + std::to_string(count);
        }
        const std::int64_t histories =
            HistoriesToRun(method, biasing, settings.histories);
        const std::int64_t learning = histories - settings.histories;
        // The label of the phase `done` histories into the method: the
        // learning counts up to its limit of histories, however many it
        // takes, and the production run's count starts there.
        const auto phase = [&](std::int64_t done) {
          return done >= learning ? name : name + ", learning";
        };
        if (i == 0) {
          bar.Begin(phase(0), total);
        } else {
          bar.Phase(phase(0));
        }
        results.push_back(RunMethod(
            settings.problem, biasing, method, settings.histories,
            settings.seed,
            [&](std::int64_t done) {
              const std::lock_guard<std::mutex> lock(terminal);
              bar.Phase(phase(done));
              bar.Update(before + done);
            },
            loaded,
            [&bar, &terminal](const std::string& warning) {
              const std::lock_guard<std::mutex> lock(terminal);
              bar.Clear();
              std::cerr << kProgram << ": warning: " << warning << '\n';
            },
            Spread{settings.threads, &ranks, settings.SharedTables()}));
        before += histories;
      }
      bar.Clear();
    }
    if (!root) return 0;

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
                                                  : Method::kWeightWindow)},
        {"--save-sums", [&results] {
           for (const MethodResult& result : results) {
             if (result.method == Method::kGenerated) return result.sumsFile;
           }
           return std::string();
         }()}};
    Summary summary =
        Summarise(settings.problem, settings.biasing, settings.histories,
                  settings.seed, std::move(results));
    summary.importancesFile = settings.loadImportancesPath;
    summary.windowsFile = settings.loadWindowsPath;
    for (const Output& output : outputs) {
      const std::string option = output.option;
      if (option == "--json") {
        output.file->Stage(Render(WriteJson, summary));
      } else {
        output.file->Stage(contents.at(option));
      }
    }
    WriteTable(std::cout, summary);
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write standard output");
    for (const Output& output : outputs) output.file->Commit();
    // The table has said so under it.
    const std::vector<Method> unsound = WeightNotConserved(summary);
    if (!unsound.empty()) {
      std::string names;
      for (const Method method : unsound) {
        names += (names.empty() ? "" : ", ") + std::string(MethodName(method));
      }
      return Fail("weight not conserved by " + names +
                      ": the weight balance or the audit lies beyond " +
                      std::to_string(static_cast<int>(kConservationLimit)) +
                      " standard deviations (see the report)",
                  kWeightNotConserved);
    }
  } catch (const std::exception& error) {
    return Fail(error.what(), kRunFailed);
  }
  return 0;
}
