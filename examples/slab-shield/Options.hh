#ifndef SLABSHIELD_OPTIONS_HH
#define SLABSHIELD_OPTIONS_HH

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.hh"
#include "Problem.hh"

namespace slabshield {

inline constexpr std::int64_t kMaxSplit = 1000000000;
inline constexpr std::int64_t kMaxHistoryCopies = 1000000000000;

// What a command line asks for, every value checked; the examples' common
// values (histories, seed, JSON file, quiet) among them.
struct Settings : qnexample::CommonSettings {
  Problem problem;
  BiasingParameters biasing;
  // Whether --importance-ratio was given rather than derived.
  bool importanceRatioGiven = false;
  std::vector<Method> methods;
  // Biasing files (docs/biasing-files.md): importances and windows taken
  // in place of the ones derived from the parameters, and the ones played
  // with, written out. Empty when not asked for.
  std::string loadImportancesPath;
  std::string saveImportancesPath;
  std::string loadWindowsPath;
  std::string saveWindowsPath;
  // Generator sums (QnGeneratorSums.hh): the final learning run's, written
  // out, and files of other runs added to it before the schedule takes it.
  // Empty when not asked for.
  std::string saveSumsPath;
  std::vector<std::string> mergeSumsPaths;

  Settings();
  // Whether `methods` holds `method`.
  bool Runs(Method method) const;
};

inline constexpr const char* kProgram = "qn-slab-shield";

// qn-slab-shield's command line, its values going into `settings`.
class Options {
 public:
  explicit Options(Settings& settings);

  // Reads `arguments` (the program's name left out) and checks the rules
  // between the values. Nothing when the program is to run, and then the
  // settings hold the values; otherwise its exit status, as
  // qnexample::CommandLine::Parse gives it.
  std::optional<int> Parse(const std::vector<std::string>& arguments,
                           std::ostream& out, std::ostream& err);

  const qnexample::CommandLine& Line() const { return fLine; }

 private:
  // The rules between values that a single option cannot check; what is
  // wrong with the first broken one.
  std::optional<std::string> CheckRules() const;

  Settings& fSettings;
  qnexample::CommandLine fLine;
  std::string fModel = "rod";
  std::string fMethod = "all";
  CLI::Option* fRatio = nullptr;
};

}  // namespace slabshield

#endif
