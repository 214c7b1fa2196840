/*
 * Reads Google Benchmark's JSON results and prints them as Markdown tables that set each figure
 * beside its floor. FromText cleans and parses the text; the constructor then picks the runs to
 * show, orders them into rows and resolves the floors named in their labels to positions in fRows.
 * Print relies on those positions, as do Ratio, Met and FloorName. A row whose floor or beside run
 * was not found is marked missing, and must be sorted out before these three are called, because
 * its position may be -1.
 */
#include "RatioTable.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace qnbench {

namespace {

// An unknown unit counts as nanoseconds.
double NanosecondsPer(const std::string& unit) {
  if (unit == "us") return 1e3;
  if (unit == "ms") return 1e6;
  if (unit == "s") return 1e9;
  return 1.;
}

std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

using nlohmann::json;

// An object's member, or `fallback` when the member is missing or of
// another kind (or the value is no object).
std::string StringOr(const json& object, const char* key,
                     const std::string& fallback) {
  if (!object.is_object()) return fallback;
  const auto member = object.find(key);
  if (member == object.end() || !member->is_string()) return fallback;
  return member->get<std::string>();
}

double NumberOr(const json& object, const char* key, double fallback) {
  if (!object.is_object()) return fallback;
  const auto member = object.find(key);
  if (member == object.end() || !member->is_number()) return fallback;
  return member->get<double>();
}

// Google Benchmark writes a coefficient of variation of 0 / 0 as NaN, and
// may write Infinity, with a sign or without; JSON has no such literals.
// They become null (read as absent) wherever they stand outside a string.
std::string WithoutNonFiniteLiterals(const std::string& text) {
  // The signed forms are listed too: were only "NaN" replaced, "-NaN" would become "-null", which
  // is not JSON.
  static const char* const kLiterals[] = {"-Infinity", "Infinity", "-NaN",
                                          "NaN"};
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      out += c;
      // Copies an escaped character together with its backslash, so that \" does not end the
      // string and a later NaN inside a name stays as it is.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') inString = true;
    const char* literal = nullptr;
    for (const char* l : kLiterals) {
      if (text.compare(i, std::strlen(l), l) == 0) {
        literal = l;
        break;
      }
    }
    if (literal == nullptr) {
      out += c;
      continue;
    }
    out += "null";
    // One less than the length, as the loop's own ++i takes the last character.
    i += std::strlen(literal) - 1;
  }
  return out;
}

// Takes the first entry of the list, and gives "?" when there is none to read.
std::string LoadAverage(const json& context) {
  const auto load = context.find("load_avg");
  if (load == context.end() || !load->is_array() || load->empty() ||
      !load->front().is_number()) {
    return "?";
  }
  return Fixed(load->front().get<double>(), 2);
}

std::vector<std::string> ContextLines(const json& context) {
  std::vector<std::string> lines;
  lines.push_back("Run: " + StringOr(context, "date", "?") + " on " +
                  StringOr(context, "host_name", "?"));
  lines.push_back("CPU: " + StringOr(context, "cpu_model", "?") + ", " +
                  Fixed(NumberOr(context, "num_cpus", 0.), 0) + " CPUs at " +
                  Fixed(NumberOr(context, "mhz_per_cpu", 0.), 0) +
                  " MHz, load average " + LoadAverage(context));
  lines.push_back("Compiler: " + StringOr(context, "compiler", "?") + ", " +
                  StringOr(context, "compiler_flags", "?"));
  lines.push_back("Google Benchmark library build: " +
                  StringOr(context, "library_build_type", "?"));
  return lines;
}

}  // namespace

RatioTable::RatioTable(const json& results) {
  if (!results.is_object()) throw std::runtime_error("no benchmarks");
  const auto context = results.find("context");
  if (context != results.end() && context->is_object()) {
    fContext = ContextLines(*context);
  }
  const auto benchmarks = results.find("benchmarks");
  if (benchmarks == results.end() || !benchmarks->is_array()) {
    throw std::runtime_error("no benchmarks");
  }

  const auto isMedian = [](const json& run) {
    return StringOr(run, "run_type", "") == "aggregate" &&
           StringOr(run, "aggregate_name", "") == "median";
  };
  // One median among the runs switches the whole table to medians; single iterations and the other
  // aggregates are then left out. Without a median, the plain iteration runs are the figures.
  const bool repeated =
      std::any_of(benchmarks->begin(), benchmarks->end(), isMedian);
  fStatistic = repeated ? "median CPU time per call over the repetitions"
                        : "CPU time per call of a single run";

  // In registration order, whatever order the runs were interleaved in.
  std::map<std::pair<double, double>, Row> ordered;
  for (const json& run : *benchmarks) {
    if (repeated ? !isMedian(run)
                 : StringOr(run, "run_type", "") != "iteration") {
      continue;
    }
    Row row;
    // run_name comes first because an aggregate's name carries a suffix such as "_median", and the
    // floors named in labels are matched against the bare name.
    row.name = StringOr(run, "run_name", StringOr(run, "name", "?"));
    // Brings figures to nanoseconds, so that rows in different units can be divided: 1.5 with unit
    // "us" becomes 1500.
    row.ns = NumberOr(run, "cpu_time", 0.) *
             NanosecondsPer(StringOr(run, "time_unit", "ns"));
    // -1 stands for a counter the run did not report; 0 would be a real count of draws.
    row.draws = NumberOr(run, "draws", -1.);
    row.bytes = NumberOr(run, "bytes_per_cell", -1.);
    row.target = Target::FromLabel(StringOr(run, "label", ""));
    // The pair of indices sorts by family, then by instance within it. Of two runs with the same
    // pair, the later replaces the earlier.
    ordered[{NumberOr(run, "family_index", 0.),
             NumberOr(run, "per_family_instance_index", 0.)}] = row;
  }
  for (auto& entry : ordered) fRows.push_back(std::move(entry.second));

  // Built once all rows are in place, so a floor may stand after the rows that use it. The
  // positions hold because fRows is not reordered or resized afterwards.
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < fRows.size(); ++i) {
    index[fRows[i].name] = static_cast<int>(i);
  }
  // A floor that is missing is listed once; its figures keep their rows.
  const auto indexOf = [&](Row& row, const std::string& floor) {
    const auto found = index.find(floor);
    if (found != index.end()) return found->second;
    row.missing = true;
    if (std::find(fMissingFloors.begin(), fMissingFloors.end(), floor) ==
        fMissingFloors.end()) {
      fMissingFloors.push_back(floor);
    }
    return -1;
  };
  for (Row& row : fRows) {
    // Either lookup can mark the row missing: a floor that was found is not enough when the run to
    // subtract is absent.
    if (!row.target.floor.empty()) row.floor = indexOf(row, row.target.floor);
    if (!row.target.beside.empty()) {
      row.beside = indexOf(row, row.target.beside);
    }
  }
}

RatioTable RatioTable::FromText(const std::string& text) {
  json results;
  try {
    results = json::parse(WithoutNonFiniteLiterals(text));
  } catch (const json::parse_error& e) {
    throw std::runtime_error(std::string("not JSON: ") + e.what());
  }
  return RatioTable(results);
}

// The name alone does not decide: a "Floor/" run that names a floor of its own is listed among the
// benchmarks.
bool RatioTable::IsFloor(const Row& row) {
  return row.target.floor.empty() && row.name.rfind("Floor/", 0) == 0;
}

// Limits of 0 mean no limit, but 0 draws is a target like another. Without a floor nothing here
// counts as a target, so the callers that go on to Met have a floor to look up.
bool RatioTable::HasTarget(const Row& row) {
  return !row.target.floor.empty() &&
         (row.target.maxRatio > 0. || row.target.maxExcessNs > 0. ||
          row.target.draws >= 0);
}

std::string RatioTable::FloorName(const Row& row) const {
  std::string name = fRows[static_cast<std::size_t>(row.floor)].name;
  if (row.beside >= 0) {
    name += " (figure less " +
            fRows[static_cast<std::size_t>(row.beside)].name + ")";
  }
  return name;
}

// Needs a row that names a floor and is not missing. With 30 ns, a beside run of 10 ns and a floor
// of 8 ns it gives (30 - 10) / 8 = 2.5. Memory rows compare bytes per cell and subtract nothing.
double RatioTable::Ratio(const Row& row) const {
  if (IsMemory(row)) {
    return row.bytes / fRows[static_cast<std::size_t>(row.floor)].bytes;
  }
  const double beside =
      row.beside >= 0 ? fRows[static_cast<std::size_t>(row.beside)].ns : 0.;
  return (row.ns - beside) / fRows[static_cast<std::size_t>(row.floor)].ns;
}

// Same precondition as Ratio. The limits are tested as !(x <= limit), not x > limit, so that a
// NaN, as from 0 / 0, fails the target instead of passing it.
bool RatioTable::Met(const Row& row) const {
  if (row.target.maxRatio > 0. && !(Ratio(row) <= row.target.maxRatio)) {
    return false;
  }
  // The excess is taken from the whole figure, without subtracting the beside run: with a floor of
  // 1.5 ns and a limit of 2, up to 3.5 ns passes.
  if (row.target.maxExcessNs > 0. &&
      !(row.ns - fRows[static_cast<std::size_t>(row.floor)].ns <=
        row.target.maxExcessNs)) {
    return false;
  }
  // Draws must match in both directions, fewer failing as well as more. An uncounted -1 is at
  // least 1 away from any target, so it fails too.
  if (row.target.draws >= 0 &&
      !(std::fabs(row.draws - row.target.draws) < 1e-9)) {
    return false;
  }
  return true;
}

// Joins the limits that are set: a ratio of 1.5 with 2 draws reads "<= 1.50, 2 draws".
std::string RatioTable::TargetText(const Target& target) {
  std::string text;
  if (target.maxRatio > 0.) text = "<= " + Fixed(target.maxRatio, 2);
  if (target.maxExcessNs > 0.) {
    if (!text.empty()) text += ", ";
    text += "<= floor + " + Fixed(target.maxExcessNs, 2) + " ns";
  }
  if (target.draws >= 0) {
    if (!text.empty()) text += ", ";
    text +=
        std::to_string(target.draws) + (target.draws == 1 ? " draw" : " draws");
  }
  return text.empty() ? "-" : text;
}

// Leaves out targets whose floor is missing, so "met of total" speaks of checked targets only;
// UncheckedCount reports the rest.
int RatioTable::TargetCount() const {
  return static_cast<int>(std::count_if(
      fRows.begin(), fRows.end(),
      [](const Row& row) { return HasTarget(row) && !row.missing; }));
}

int RatioTable::MetCount() const {
  return static_cast<int>(
      std::count_if(fRows.begin(), fRows.end(), [this](const Row& row) {
        // The order matters: Met looks up the floor's row and may run only after the first two
        // tests have passed.
        return HasTarget(row) && !row.missing && Met(row);
      }));
}

int RatioTable::UncheckedCount() const {
  return static_cast<int>(std::count_if(
      fRows.begin(), fRows.end(),
      [](const Row& row) { return HasTarget(row) && row.missing; }));
}

void RatioTable::PrintFigure(std::ostream& out, const Row& row) const {
  out << "| " << row.name << " | " << Fixed(row.ns, 2) << " | ";
  if (row.target.floor.empty()) {
    out << "- | - | - | - | - |\n";
    return;
  }
  // Must come before FloorName and Ratio, which would index fRows with -1. The names are taken
  // from the target instead.
  if (row.missing) {
    out << row.target.floor
        << (row.target.beside.empty() ? "" : " less " + row.target.beside)
        << " (not measured) | - | - | " << TargetText(row.target) << " | "
        << (HasTarget(row) ? "not checked" : "-") << " |\n";
    return;
  }
  std::string met = "-";
  if (HasTarget(row)) {
    met = Met(row) ? "yes" : "NO";
    // Tells a count that was never reported from one that is off, which otherwise would both read
    // as a bare "NO".
    if (row.target.draws >= 0 && row.draws < 0) {
      met += " (draws not counted)";
    } else if (row.target.draws >= 0 && row.draws != row.target.draws) {
      met += " (" + Fixed(row.draws, 3) + " draws)";
    }
  }
  out << FloorName(row) << " | "
      << Fixed(fRows[static_cast<std::size_t>(row.floor)].ns, 2) << " | "
      << Fixed(Ratio(row), 2) << " | " << TargetText(row.target) << " | " << met
      << " |\n";
}

void RatioTable::PrintMemory(std::ostream& out, const Row& row) const {
  out << "| " << row.name << " | " << Fixed(row.bytes, 1) << " | ";
  if (row.target.floor.empty()) {
    out << "- | - | - | - | - |\n";
    return;
  }
  if (row.missing) {
    out << row.target.floor << " (not measured) | - | - | "
        << TargetText(row.target) << " | "
        << (HasTarget(row) ? "not checked" : "-") << " |\n";
    return;
  }
  out << row.target.floor << " | "
      << Fixed(fRows[static_cast<std::size_t>(row.floor)].bytes, 1) << " | "
      << Fixed(Ratio(row), 2) << " | " << TargetText(row.target) << " | "
      << (HasTarget(row) ? (Met(row) ? "yes" : "NO") : "-") << " |\n";
}

void RatioTable::Print(std::ostream& out) const {
  // Two spaces at the end of a line make a Markdown line break; without them the context would run
  // together into one paragraph.
  for (const std::string& line : fContext) out << line << "  \n";
  out << "Figures: " << fStatistic << ".\n\n";

  out << "| Floor | ns |\n|---|---:|\n";
  for (const Row& row : fRows) {
    if (!IsFloor(row)) continue;
    out << "| " << row.name << " | " << Fixed(row.ns, 2) << " |\n";
  }

  out << "\n| Benchmark | ns | Floor | Floor ns | Ratio | Target | Met |\n"
      << "|---|---:|---|---:|---:|---|---|\n";
  for (const Row& row : fRows) {
    if (!IsFloor(row) && !IsMemory(row)) PrintFigure(out, row);
  }
  // The memory table, heading included, is left out when no row belongs in it.
  if (std::any_of(fRows.begin(), fRows.end(), IsMemory)) {
    out << "\n| Memory | bytes per cell | Floor | Floor bytes per cell | Ratio "
           "| Target | Met |\n"
        << "|---|---:|---|---:|---:|---|---|\n";
    for (const Row& row : fRows) {
      // Floors are not filtered out here: a memory row without a floor of its own is listed with
      // dashes.
      if (IsMemory(row)) PrintMemory(out, row);
    }
  }
  out << "\nTargets met: " << MetCount() << " of " << TargetCount() << ".\n";
  if (!fMissingFloors.empty()) {
    out << "Floors not among the results (a filtered run?), so their figures "
           "have no ratio";
    // Can be 0 although floors are missing, when the rows that name them set no limit.
    if (UncheckedCount() > 0) {
      out << " and " << UncheckedCount()
          << (UncheckedCount() == 1 ? " target is" : " targets are")
          << " not checked";
    }
    out << ":";
    for (const std::string& floor : fMissingFloors) out << "\n- " << floor;
    out << "\n";
  }
}

}  // namespace qnbench
