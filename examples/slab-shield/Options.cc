#include "Options.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace slabshield {

namespace {

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (Model model : AllModels()) names.push_back(ModelName(model));
  return names;
}

std::vector<std::string> MethodNames() {
  std::vector<std::string> names;
  for (Method method : AllMethods()) names.push_back(MethodName(method));
  names.push_back("all");
  return names;
}

// The value as typed, with control characters made visible.
std::string Shown(const std::string& value) {
  if (value.empty()) return "an empty value";
  std::string text;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

std::string Refusal(const std::string& rule, const std::string& value) {
  return rule + " (got " + Shown(value) + ")";
}

// Reads the values in turn; the first fault is kept and ends the reading.
class Reader {
 public:
  explicit Reader(const GivenValues& given) : fGiven(given) {}

  const std::optional<std::string>& Fault() const { return fFault; }
  bool Given(const std::string& name) const { return fGiven.count(name) > 0; }

  // The value of an option, given or default; nothing when there is none
  // or a fault was found.
  std::optional<std::string> Text(const std::string& name) {
    if (fFault) return std::nullopt;
    const auto given = fGiven.find(name);
    if (given != fGiven.end()) {
      // A value that a forgotten one leaves to the next option.
      if (given->second.rfind("--", 0) == 0) {
        fFault =
            name + " has no value before the option " + Shown(given->second);
        return std::nullopt;
      }
      return given->second;
    }
    for (const ValueOption& option : ValueOptions()) {
      if (option.name == name) return option.defaultValue;
    }
    return std::nullopt;
  }

  // A number that `accept` takes; `rule` says what it must be.
  template <typename Accept>
  double Number(const std::string& name, const std::string& rule, Accept accept,
                double fallback) {
    const std::optional<std::string> text = Text(name);
    if (!text) return fallback;
    const std::optional<double> value = ParseNumber(*text);
    if (!value || !accept(*value)) {
      fFault = Refusal(rule, *text);
      return fallback;
    }
    // No "-0" in the report.
    return *value == 0.0 ? 0.0 : *value;
  }

  std::int64_t Whole(const std::string& name, const std::string& rule,
                     std::int64_t low, std::int64_t high) {
    const std::optional<std::string> text = Text(name);
    if (!text) return low;
    const std::optional<std::int64_t> value = ParseWholeNumber(*text);
    if (!value || *value < low || *value > high) {
      fFault = Refusal(rule, *text);
      return low;
    }
    return *value;
  }

  std::string FileName(const std::string& name) {
    if (!Given(name)) return "";
    const std::optional<std::string> text = Text(name);
    if (!text) return "";
    if (text->empty()) fFault = Refusal(name + " needs a file name", *text);
    return *text;
  }

  void Refuse(const std::string& rule, const std::string& value) {
    if (!fFault) fFault = Refusal(rule, value);
  }

 private:
  const GivenValues& fGiven;
  std::optional<std::string> fFault;
};

}  // namespace

const std::vector<ValueOption>& ValueOptions() {
  static const std::vector<ValueOption> options = {
      {"--model", "NAME",
       "rod: along +x or -x only; slab3d: isotropic scattering", "rod"},
      {"--method", "NAME", "One of " + Names(MethodNames()), "all"},
      {"--histories", "INT", "Source particles per method, 1 to 1e10",
       "1000000"},
      {"--thickness", "FLOAT", "Slab thickness L in mean free paths, (0, 500]",
       "15"},
      {"--layers", "INT", "Number of layers N, 1 to 100000", "15"},
      {"--scatter", "FLOAT", "Scattering probability per collision c, [0, 1]",
       "0.5"},
      {"--seed", "INT", "Random seed, 0 to 4294967295", "1"},
      {"--importance-ratio", "FLOAT",
       "Importance of a layer over the one before it (default: the expected "
       "attenuation over one layer)",
       std::nullopt},
      {"--upper-factor", "FLOAT",
       "Weight window: upper bound over lower bound, (1, 1e6]", "5"},
      {"--survival-factor", "FLOAT",
       "Weight window: survival weight over lower bound, [1, upper factor]",
       "3"},
      {"--roulette-limit", "INT",
       "Weight window: a roulette survivor gains at most this factor, 1 to "
       "1e6",
       "5"},
      {"--max-split", "INT",
       "Biased methods: a split makes at most this many particles, 1 to 1e9",
       "100"},
      {"--max-history-copies", "INT",
       "Biased methods: the copies one history may make; past them it goes "
       "on without splitting, 1 to 1e12",
       "1000000"},
      {"--learn-iterations", "INT",
       "Generated: learning runs before the production run, 1 to 20", "3"},
      {"--learn-histories", "INT",
       "Generated: histories per learning run, 1 to 1e10", "100000"},
      {"--json", "FILE", "Write the results as JSON to FILE", std::nullopt},
      {"--plot", "FILE",
       "Write the weight crossing each layer boundary as SVG to FILE",
       std::nullopt},
      {"--load-importances", "FILE",
       "Importance method: take the importances from FILE instead of the "
       "importance ratio",
       std::nullopt},
      {"--save-importances", "FILE",
       "Importance method: write the importances it played with to FILE",
       std::nullopt},
      {"--load-windows", "FILE",
       "Weight-window method: take the lower bounds from FILE instead of the "
       "importance ratio",
       std::nullopt},
      {"--save-windows", "FILE",
       "Weight-window or generated method: write the windows played with to "
       "FILE; whenever generated runs (under --method all too), the ones it "
       "learnt",
       std::nullopt},
  };
  return options;
}

bool Settings::Runs(Method method) const {
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

std::optional<std::string> ReadSettings(const GivenValues& given,
                                        Settings& settings) {
  for (const auto& value : given) {
    bool known = false;
    for (const ValueOption& option : ValueOptions()) {
      known = known || option.name == value.first;
    }
    if (!known) return "unknown option " + Shown(value.first);
  }

  Reader reader(given);
  Settings read;
  if (const auto model = reader.Text("--model")) {
    if (const auto parsed = ParseModel(*model)) {
      read.problem.model = *parsed;
    } else {
      reader.Refuse("--model must be one of " + Names(ModelNames()), *model);
    }
  }
  if (const auto method = reader.Text("--method")) {
    if (*method == "all") {
      read.methods = AllMethods();
    } else if (const auto parsed = ParseMethod(*method)) {
      read.methods = {*parsed};
    } else {
      reader.Refuse("--method must be one of " + Names(MethodNames()), *method);
    }
  }
  read.histories =
      reader.Whole("--histories",
                   "--histories must be a whole number from 1 to " +
                       std::to_string(kMaxHistories),
                   1, kMaxHistories);
  // Written so that NaN fails every test.
  read.problem.thickness = reader.Number(
      "--thickness",
      "--thickness must be more than 0 and at most 500 mean free paths",
      [](double x) { return x > 0.0 && x <= kMaxThickness; }, 1.0);
  read.problem.layers = static_cast<int>(reader.Whole(
      "--layers", "--layers must be a whole number from 1 to 100000", 1,
      kMaxLayers));
  read.problem.scatter = reader.Number(
      "--scatter", "--scatter (c) must lie in [0, 1]",
      [](double x) { return x >= 0.0 && x <= 1.0; }, 0.0);
  read.seed = static_cast<std::uint32_t>(reader.Whole(
      "--seed", "--seed must be a whole number from 0 to 4294967295", 0,
      kMaxSeed));

  read.importanceRatioGiven = reader.Given("--importance-ratio");
  if (read.importanceRatioGiven) {
    read.biasing.importanceRatio = reader.Number(
        "--importance-ratio", "--importance-ratio must be a positive number",
        [](double x) { return x > 0.0 && std::isfinite(x); }, 1.0);
    const double decades = std::fabs(std::log10(read.biasing.importanceRatio)) *
                           (read.problem.layers - 1);
    if (!(decades <= kMaxImportanceDecades)) {
      reader.Refuse(
          "--importance-ratio raised to the number of layers must stay "
          "within 1e-250 and 1e250",
          given.at("--importance-ratio"));
    }
  } else if (!reader.Fault()) {
    read.biasing.importanceRatio = DefaultImportanceRatio(read.problem);
  }
  read.biasing.upperFactor = reader.Number(
      "--upper-factor", "--upper-factor must be more than 1 and at most 1e6",
      [](double x) { return x > 1.0 && x <= kMaxWindowFactor; }, 2.0);
  const double upper = read.biasing.upperFactor;
  read.biasing.survivalFactor = reader.Number(
      "--survival-factor",
      "--survival-factor must lie between 1 and the upper factor",
      [upper](double x) { return x >= 1.0 && x <= upper; }, 1.0);
  read.biasing.rouletteLimit = static_cast<int>(
      reader.Whole("--roulette-limit",
                   "--roulette-limit must be a whole number from 1 to 1e6", 1,
                   static_cast<std::int64_t>(kMaxWindowFactor)));
  read.biasing.maxSplit = static_cast<int>(reader.Whole(
      "--max-split", "--max-split must be a whole number from 1 to 1e9", 1,
      kMaxSplit));
  read.biasing.maxHistoryCopies =
      reader.Whole("--max-history-copies",
                   "--max-history-copies must be a whole number from 1 to 1e12",
                   1, kMaxHistoryCopies);
  read.biasing.learnIterations = static_cast<int>(
      reader.Whole("--learn-iterations",
                   "--learn-iterations must be a whole number from 1 to " +
                       std::to_string(kMaxLearnIterations),
                   1, kMaxLearnIterations));
  read.biasing.learnHistories =
      reader.Whole("--learn-histories",
                   "--learn-histories must be a whole number from 1 to " +
                       std::to_string(kMaxHistories),
                   1, kMaxHistories);
  read.jsonPath = reader.FileName("--json");
  read.plotPath = reader.FileName("--plot");
  read.loadImportancesPath = reader.FileName("--load-importances");
  read.saveImportancesPath = reader.FileName("--save-importances");
  read.loadWindowsPath = reader.FileName("--load-windows");
  read.saveWindowsPath = reader.FileName("--save-windows");
  // A biasing file belongs to a method that runs.
  for (const auto& [name, method] :
       {std::pair{"--load-importances", Method::kImportance},
        std::pair{"--save-importances", Method::kImportance},
        std::pair{"--load-windows", Method::kWeightWindow}}) {
    if (!reader.Fault() && reader.Given(name) && !read.Runs(method)) {
      reader.Refuse(std::string(name) + " needs the " + MethodName(method) +
                        " method, which --method leaves out",
                    given.at("--method"));
    }
  }
  if (!reader.Fault() && reader.Given("--save-windows") &&
      !read.Runs(Method::kWeightWindow) && !read.Runs(Method::kGenerated)) {
    reader.Refuse(
        "--save-windows needs the weight-window or the generated method, "
        "which --method leaves out",
        given.at("--method"));
  }

  if (reader.Fault()) return reader.Fault();
  settings = std::move(read);
  return std::nullopt;
}

std::optional<double> ParseNumber(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus sign.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return std::nullopt;
  }
  double value = 0.0;
  const auto result =
      std::from_chars(first, last, value, std::chars_format::general);
  if (result.ptr != last) return std::nullopt;
  // Beyond a double's range: strtod gives the rounded value, an infinity or
  // zero (the text is known to be a number, and this program keeps the C
  // locale).
  if (result.ec == std::errc::result_out_of_range) {
    return std::strtod(std::string(first, last).c_str(), nullptr);
  }
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseWholeNumber(const std::string& text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  auto digit = [&text](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  // The significant digits, and the power of ten of the last one.
  std::string digits;
  long exponent = 0;
  bool any = false;
  for (; digit(at); ++at, any = true) digits += text[at];
  if (at < text.size() && text[at] == '.') {
    ++at;
    for (; digit(at); ++at, any = true) {
      digits += text[at];
      --exponent;
    }
  }
  if (!any) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool down = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      down = text[at] == '-';
      ++at;
    }
    if (!digit(at)) return std::nullopt;
    long power = 0;
    for (; digit(at); ++at) {
      // Any larger power gives no whole number below 10^18, or zero, or
      // a fraction; capping it keeps those answers.
      if (power < 100000) power = power * 10 + (text[at] - '0');
    }
    exponent += down ? -power : power;
  }
  if (at != text.size()) return std::nullopt;

  const std::size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return 0;
  digits.erase(0, lead);
  // Trailing zeros move into the exponent; what is left below the units
  // digit makes a fraction.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (exponent < 0) return std::nullopt;
  if (static_cast<long>(digits.size()) + exponent > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  for (long i = 0; i < exponent; ++i) value *= 10;
  return negative ? -value : value;
}

}  // namespace slabshield
