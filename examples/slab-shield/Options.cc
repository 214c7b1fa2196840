/*
 * Turns the command line into checked Settings. The constructor registers the options, most of
 * them bound straight to fields of the caller's Settings, which must therefore outlive the Options
 * object. Model and method arrive as text in members of Options, and Parse converts them once the
 * line is read. Parse then derives the importance ratio if none was given, and last has CheckRules
 * test the rules that span several options, since these need the final values.
 */
#include "Options.hh"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ExactSolution.hh"

namespace slabshield {

namespace {

using qnexample::Above;
using qnexample::Help;

std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (Model model : AllModels()) names.push_back(ModelName(model));
  return names;
}

std::vector<std::string> MethodNames() {
  std::vector<std::string> names;
  for (Method method : AllMethods()) names.push_back(MethodName(method));
  // "all" is no Method of its own; it is added for the option check and the help, and Parse turns
  // it into the full list.
  names.push_back("all");
  return names;
}

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // The separator goes before each name but the first, so {"rod", "slab3d"} gives "rod, slab3d"
    // and an empty list gives an empty string.
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

std::string OptionHelp(const std::string& text) {
  return qnexample::CommandLine::OptionHelp(text);
}

// No "-0" in the report.
void Unsigned(double& value) {
  // Negative zero compares equal to zero, so the assignment replaces it by positive zero; other
  // values stay as they are.
  if (value == 0.0) value = 0.0;
}

const char* kDescription =
    "Transmission of a beam through a slab shield of L mean free paths cut "
    "into N layers: analog Monte Carlo against importance sampling, weight "
    "windows and weight windows learnt from a run. Prints a table; --json "
    "writes the same as JSON, which examples/slab-shield/plot.py draws.";

// Option names, limits and exit statuses are plain text here, so a change to any of them in the
// code must be repeated by hand.
const char* kFooter =
    "Methods: analog plays no game; importance splits or plays roulette "
    "at every layer crossing, by one importance per layer; weight-window "
    "keeps weights inside one window per layer at every crossing and "
    "collision, with implicit capture. By default the importance rises "
    "by the expected attenuation over one layer, and the windows follow "
    "the inverse importance; --load-importances and --load-windows take "
    "them from biasing files instead (docs/biasing-files.md), and "
    "--save-importances and --save-windows write the ones played with. "
    "generated learns its windows in runs from an analog start until they "
    "cover the shield (at most --learn-iterations runs and "
    "--learn-histories histories) and then plays them as "
    "weight-window does; whenever it runs, also under --method all, "
    "--save-windows writes these."
    "\n\nOutputs: a regular file appears whole "
    "or not at all; links are followed; a device, a FIFO or /dev/stdout "
    "is written in place.\n\nExit status: 0 on success, 2 for bad "
    "arguments, 1 when the run, a file to load or an output file fails, 3 "
    "when the weight balance or the audit of a method's decisions lies "
    "beyond 5 standard deviations (the report says so, and the files are "
    "written).";

}  // namespace

// The common values belong to the base class, so they are assigned in the body rather than in an
// initialiser list. 15 mean free paths in 15 layers make each layer one mean free path thick. The
// help repeats the thickness and scattering defaults as strings, which must be kept in step.
Settings::Settings() {
  histories = 1000000;
  seed = 1;
  problem = Problem{Model::kRod, 15.0, 15, 0.5};
}

bool Settings::Runs(Method method) const {
  // `methods` is empty until Parse fills it, so before that the answer is false for every method.
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

// The settings reference is bound first, then the command line is built on the same object, so
// common and own options fill one Settings.
Options::Options(Settings& settings)
    : fSettings(settings), fLine(kProgram, kDescription, settings) {
  CLI::App& app = fLine.App();
  app.footer(Help(kFooter));
  Problem& problem = fSettings.problem;
  BiasingParameters& biasing = fSettings.biasing;
  // The membership check takes its names from the same list as the help and lets only those
  // through, which is what allows Parse to dereference the result of ParseModel. The empty
  // description keeps the check's own text out of the help.
  app.add_option("--model", fModel,
                 OptionHelp("rod: along +x or -x only; slab3d: isotropic "
                            "scattering"))
      ->type_name("NAME")
      ->check(CLI::IsMember(ModelNames()).description(""))
      ->default_str(fModel);
  app.add_option("--method", fMethod,
                 OptionHelp("One of " + Names(MethodNames())))
      ->type_name("NAME")
      ->check(CLI::IsMember(MethodNames()).description(""))
      ->default_str(fMethod);
  fLine.AddHistories();
  // Two checks make the half-open range: CLI::Range includes both its ends, so Above(0.0) is there
  // to refuse 0 itself. The default string is only what the help shows; the value used is the one
  // already in the settings.
  fLine
      .AddFloatOption("--thickness", problem.thickness,
                      "Slab thickness L in mean free paths, (0, 500]")
      ->check(Above(0.0))
      ->check(CLI::Range(0.0, kMaxThickness).description(""))
      ->default_str("15");
  fLine.AddWholeOption("--layers", problem.layers,
                       "Number of layers N, 1 to 100000", 1, kMaxLayers);
  fLine
      .AddFloatOption("--scatter", problem.scatter,
                      "Scattering probability per collision c, [0, 1]")
      ->check(CLI::Range(0.0, 1.0).description(""))
      ->default_str("0.5");
  fLine.AddSeed();
  fLine.AddThreads();
  fLine.AddLookup();
  // The option is kept because Parse must tell a given ratio from an absent one, which the value
  // alone cannot show. It has no default string, as the default depends on the problem.
  fRatio = fLine
               .AddFloatOption("--importance-ratio", biasing.importanceRatio,
                               "Importance of a layer over the one before it "
                               "(default: the expected attenuation over one "
                               "layer)")
               ->check(Above(0.0));
  // Half-open as for the thickness: 1 is refused and kMaxWindowFactor is allowed.
  fLine
      .AddFloatOption("--upper-factor", biasing.upperFactor,
                      "Weight window: upper bound over lower bound, "
                      "(1, 1e6]")
      ->check(Above(1.0))
      ->check(CLI::Range(1.0, kMaxWindowFactor).description(""))
      ->default_str("5");
  // Only the fixed limits are checked here. The upper factor may come later on the line, so
  // CheckRules compares the two.
  fLine
      .AddFloatOption("--survival-factor", biasing.survivalFactor,
                      "Weight window: survival weight over lower bound, "
                      "[1, upper factor]")
      ->check(CLI::Range(1.0, kMaxWindowFactor).description(""))
      ->default_str("3");
  // The cast is needed because the whole-number option takes integer limits, while the same
  // constant bounds the two factors above as a floating-point value.
  fLine.AddWholeOption(
      "--roulette-limit", biasing.rouletteLimit,
      "Weight window: a roulette survivor gains at most this factor, 1 to 1e6",
      1, static_cast<std::int64_t>(kMaxWindowFactor));
  fLine.AddWholeOption(
      "--max-split", biasing.maxSplit,
      "Biased methods: a split makes at most this many particles, 1 to 1e9", 1,
      kMaxSplit);
  fLine.AddWholeOption("--max-history-copies", biasing.maxHistoryCopies,
                       "Biased methods: the copies one history may make; past "
                       "them it goes on without splitting, 1 to 1e12",
                       1, kMaxHistoryCopies);
  fLine.AddWholeOption(
      "--learn-iterations", biasing.learnIterations,
      "Generated: the most learning runs before the production run, 1 to "
      "1000",
      1, kMaxLearnIterations);
  fLine.AddWholeOption("--learn-histories", biasing.learnHistories,
                       "Generated: the most histories of all learning runs "
                       "together, 1 to 1e10",
                       1, qnexample::kMaxHistories);
  fLine.AddJson();
  fLine.AddInputFileOption("--load-importances", fSettings.loadImportancesPath,
                           "Importance method: take the importances from FILE "
                           "instead of the importance ratio");
  fLine.AddFileOption(
      "--save-importances", fSettings.saveImportancesPath,
      "Importance method: write the importances it played with to FILE");
  fLine.AddInputFileOption(
      "--load-windows", fSettings.loadWindowsPath,
      "Weight-window method: take the lower bounds from FILE "
      "instead of the importance ratio");
  fLine.AddFileOption(
      "--save-windows", fSettings.saveWindowsPath,
      "Weight-window or generated method: write the windows played with to "
      "FILE; whenever generated runs (under --method all too), the ones it "
      "learnt");
  fLine.AddFileOption(
      "--save-sums", fSettings.saveSumsPath,
      "Generated method: write the sums of its final learning run (merged "
      "ones included) to FILE, for --merge-sums");
  // Bound to a vector, so more than one file can be collected, unlike the single paths above.
  fLine.AddInputFileOption("--merge-sums", fSettings.mergeSumsPaths,
                           "Generated method: add the sums of each FILE "
                           "(written by --save-sums for the same shield) to "
                           "its final learning run");
  fLine.AddQuietAndVersion();
}

std::optional<int> Options::Parse(const std::vector<std::string>& arguments,
                                  std::ostream& out, std::ostream& err) {
  // A status here means the program is not to run, so nothing below is converted or derived.
  if (auto status = fLine.Parse(arguments, out, err)) return status;
  Settings& s = fSettings;
  // The option check has already limited the text to known names, so the optional holds a value.
  s.problem.model = *ParseModel(fModel);
  // "all" must be caught before ParseMethod, since it names no single method.
  if (fMethod == "all") {
    s.methods = AllMethods();
  } else {
    s.methods = {*ParseMethod(fMethod)};
  }
  Unsigned(s.problem.thickness);
  // "-0" passes the range check, as it is not below 0, so it is put right here, before the ratio
  // is derived from the problem.
  Unsigned(s.problem.scatter);
  s.importanceRatioGiven = fRatio->count() > 0;
  // Comes after the model, thickness and scattering are final, because the default ratio is
  // computed from them.
  if (!s.importanceRatioGiven) {
    s.biasing.importanceRatio = DefaultImportanceRatio(s.problem);
  }
  // Runs last: the rules read the methods and the importanceRatioGiven flag set above.
  if (auto fault = CheckRules()) {
    return fLine.Fail(err, *fault, qnexample::kBadArguments);
  }
  return std::nullopt;
}

std::optional<std::string> Options::CheckRules() const {
  const Settings& s = fSettings;
  // Only a ratio from the command line is tested here; a derived one passes by.
  if (s.importanceRatioGiven) {
    // The importances run from 1 to ratio^(N - 1).
    const double decades = std::fabs(std::log10(s.biasing.importanceRatio)) *
                           (s.problem.layers - 1);
    // The absolute logarithm treats rising and falling importances alike: a ratio of 0.1 over 101
    // layers spans 1 * 100 = 100 decades, as a ratio of 10 does. The negated comparison also
    // refuses a NaN.
    if (!(decades <= kMaxImportanceDecades)) {
      return "--importance-ratio raised to the number of layers must stay "
             "within 1e-250 and 1e250 (got " +
             fRatio->as<std::string>() + ")";
    }
  }
  // Equal factors are allowed; a survival factor of 3 with an upper factor of 2 is refused. This
  // holds whichever methods run.
  if (!(s.biasing.survivalFactor <= s.biasing.upperFactor)) {
    return "--survival-factor must lie between 1 and the upper factor (got " +
           fLine.App().get_option("--survival-factor")->as<std::string>() + ")";
  }
  // A biasing file belongs to a method that runs.
  for (const auto& [name, method] :
       {std::pair{"--load-importances", Method::kImportance},
        std::pair{"--save-importances", Method::kImportance},
        std::pair{"--load-windows", Method::kWeightWindow}}) {
    // What counts is that the option was given, not what its path holds. For example,
    // --load-windows with --method analog is refused.
    if (fLine.App().count(name) > 0 && !s.Runs(method)) {
      return std::string(name) + " needs the " + MethodName(method) +
             " method, which --method leaves out (got " + fMethod + ")";
    }
  }
  // Both options deal with the final learning run, which only the generated method has.
  for (const char* name : {"--save-sums", "--merge-sums"}) {
    if (fLine.App().count(name) > 0 && !s.Runs(Method::kGenerated)) {
      return std::string(name) +
             " needs the generated method, which --method leaves out (got " +
             fMethod + ")";
    }
  }
  // Stands apart from the table above because either of two methods will do.
  if (fLine.App().count("--save-windows") > 0 &&
      !s.Runs(Method::kWeightWindow) && !s.Runs(Method::kGenerated)) {
    return "--save-windows needs the weight-window or the generated method, "
           "which --method leaves out (got " +
           fMethod + ")";
  }
  return std::nullopt;
}

}  // namespace slabshield
