#ifndef SLABSHIELD_OPTIONS_HH
#define SLABSHIELD_OPTIONS_HH

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Problem.hh"

namespace slabshield {

// An option of qn-slab-shield that takes a value.
struct ValueOption {
  std::string name;  // as typed, e.g. "--thickness"
  std::string type;  // what --help shows for the value
  std::string help;
  // The value taken when the option is not given; nothing: none.
  std::optional<std::string> defaultValue;
};

// Every option that takes a value, in the order --help lists them.
const std::vector<ValueOption>& ValueOptions();

inline constexpr std::int64_t kMaxHistories = 10000000000;
inline constexpr std::int64_t kMaxSeed = 4294967295;
inline constexpr std::int64_t kMaxSplit = 1000000000;
inline constexpr std::int64_t kMaxHistoryCopies = 1000000000000;

// What a command line asks for, every value checked.
struct Settings {
  Problem problem;
  BiasingParameters biasing;
  // Whether --importance-ratio was given rather than derived.
  bool importanceRatioGiven = false;
  std::vector<Method> methods;
  std::int64_t histories = 0;
  std::uint32_t seed = 0;
  // Empty when not asked for.
  std::string jsonPath;
  std::string plotPath;
  // Biasing files (docs/biasing-files.md): importances and windows taken
  // in place of the ones derived from the parameters, and the ones played
  // with, written out. Empty when not asked for.
  std::string loadImportancesPath;
  std::string saveImportancesPath;
  std::string loadWindowsPath;
  std::string saveWindowsPath;

  // Whether `methods` holds `method`.
  bool Runs(Method method) const;
};

// Values as typed, by option name; options not given are absent.
using GivenValues = std::map<std::string, std::string>;

// Reads and checks the given values, and takes the defaults for the rest.
// Returns what is wrong with the first bad value in ValueOptions' order,
// naming its option and showing the value as typed; nothing when all are
// sound, and then `settings` holds them.
std::optional<std::string> ReadSettings(const GivenValues& given,
                                        Settings& settings);

// A number written in decimal or exponent notation, "nan" or "inf", with an
// optional sign; the whole text must be the number.
std::optional<double> ParseNumber(const std::string& text);
// A whole number of magnitude below 10^18, in decimal or exponent notation
// ("1e6", "2.5e3"); nothing for any other text, a fraction included.
std::optional<std::int64_t> ParseWholeNumber(const std::string& text);

}  // namespace slabshield

#endif
