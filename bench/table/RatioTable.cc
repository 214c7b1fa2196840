#include "RatioTable.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace qnbench {

namespace {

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

std::vector<std::string> ContextLines(const JsonValue& context) {
  std::vector<std::string> lines;
  lines.push_back("Run: " + context.StringOr("date", "?") + " on " +
                  context.StringOr("host_name", "?"));
  lines.push_back("CPU: " + context.StringOr("cpu_model", "?") + ", " +
                  Fixed(context.NumberOr("num_cpus", 0.), 0) + " CPUs at " +
                  Fixed(context.NumberOr("mhz_per_cpu", 0.), 0) +
                  " MHz, load average " + [&context] {
                    const JsonValue* load = context.Find("load_avg");
                    if (load == nullptr || load->GetItems().empty())
                      return std::string("?");
                    return Fixed(load->GetItems()[0].GetNumber(), 2);
                  }());
  lines.push_back("Compiler: " + context.StringOr("compiler", "?") + ", " +
                  context.StringOr("compiler_flags", "?"));
  lines.push_back("Google Benchmark library build: " +
                  context.StringOr("library_build_type", "?"));
  return lines;
}

}  // namespace

RatioTable::RatioTable(const JsonValue& results) {
  if (const JsonValue* context = results.Find("context")) {
    fContext = ContextLines(*context);
  }
  const JsonValue* benchmarks = results.Find("benchmarks");
  if (benchmarks == nullptr) throw std::runtime_error("no benchmarks");

  const auto isMedian = [](const JsonValue& run) {
    return run.StringOr("run_type", "") == "aggregate" &&
           run.StringOr("aggregate_name", "") == "median";
  };
  const bool repeated = std::any_of(benchmarks->GetItems().begin(),
                                    benchmarks->GetItems().end(), isMedian);
  fStatistic = repeated ? "median CPU time per call over the repetitions"
                        : "CPU time per call of a single run";

  // In registration order, whatever order the runs were interleaved in.
  std::map<std::pair<double, double>, Row> ordered;
  for (const JsonValue& run : benchmarks->GetItems()) {
    if (repeated ? !isMedian(run)
                 : run.StringOr("run_type", "") != "iteration") {
      continue;
    }
    Row row;
    row.name = run.StringOr("run_name", run.StringOr("name", "?"));
    row.ns = run.NumberOr("cpu_time", 0.) *
             NanosecondsPer(run.StringOr("time_unit", "ns"));
    row.draws = run.NumberOr("draws", -1.);
    row.target = Target::FromLabel(run.StringOr("label", ""));
    ordered[{run.NumberOr("family_index", 0.),
             run.NumberOr("per_family_instance_index", 0.)}] = row;
  }
  for (auto& entry : ordered) fRows.push_back(std::move(entry.second));

  std::map<std::string, int> index;
  for (std::size_t i = 0; i < fRows.size(); ++i) {
    index[fRows[i].name] = static_cast<int>(i);
  }
  const auto indexOf = [&index](const Row& row, const std::string& floor) {
    const auto found = index.find(floor);
    if (found == index.end()) {
      throw std::runtime_error(row.name + ": floor " + floor +
                               " is not among the results");
    }
    return found->second;
  };
  for (Row& row : fRows) {
    if (!row.target.floor.empty()) row.floor = indexOf(row, row.target.floor);
    if (!row.target.beside.empty()) {
      row.beside = indexOf(row, row.target.beside);
    }
  }
}

bool RatioTable::IsFloor(const Row& row) {
  return row.floor < 0 && row.name.rfind("Floor/", 0) == 0;
}

std::string RatioTable::FloorName(const Row& row) const {
  std::string name = fRows[static_cast<std::size_t>(row.floor)].name;
  if (row.beside >= 0) {
    name += " (figure less " +
            fRows[static_cast<std::size_t>(row.beside)].name + ")";
  }
  return name;
}

double RatioTable::Ratio(const Row& row) const {
  const double beside =
      row.beside >= 0 ? fRows[static_cast<std::size_t>(row.beside)].ns : 0.;
  return (row.ns - beside) / fRows[static_cast<std::size_t>(row.floor)].ns;
}

bool RatioTable::HasTarget(const Row& row) const {
  return row.floor >= 0 &&
         (row.target.maxRatio > 0. || row.target.maxExcessNs > 0. ||
          row.target.draws >= 0);
}

bool RatioTable::Met(const Row& row) const {
  if (row.target.maxRatio > 0. && !(Ratio(row) <= row.target.maxRatio)) {
    return false;
  }
  if (row.target.maxExcessNs > 0. &&
      !(row.ns - fRows[static_cast<std::size_t>(row.floor)].ns <=
        row.target.maxExcessNs)) {
    return false;
  }
  if (row.target.draws >= 0 &&
      !(std::fabs(row.draws - row.target.draws) < 1e-9)) {
    return false;
  }
  return true;
}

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

int RatioTable::TargetCount() const {
  return static_cast<int>(
      std::count_if(fRows.begin(), fRows.end(),
                    [this](const Row& row) { return HasTarget(row); }));
}

int RatioTable::MetCount() const {
  return static_cast<int>(std::count_if(
      fRows.begin(), fRows.end(),
      [this](const Row& row) { return HasTarget(row) && Met(row); }));
}

void RatioTable::Print(std::ostream& out) const {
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
    if (IsFloor(row)) continue;
    if (row.floor < 0) {
      out << "| " << row.name << " | " << Fixed(row.ns, 2)
          << " | - | - | - | - | - |\n";
      continue;
    }
    std::string met = "-";
    if (HasTarget(row)) {
      met = Met(row) ? "yes" : "NO";
      if (row.target.draws >= 0 && row.draws < 0) {
        met += " (draws not counted)";
      } else if (row.target.draws >= 0 && row.draws != row.target.draws) {
        met += " (" + Fixed(row.draws, 3) + " draws)";
      }
    }
    out << "| " << row.name << " | " << Fixed(row.ns, 2) << " | "
        << FloorName(row) << " | "
        << Fixed(fRows[static_cast<std::size_t>(row.floor)].ns, 2) << " | "
        << Fixed(Ratio(row), 2) << " | " << TargetText(row.target) << " | "
        << met << " |\n";
  }
  out << "\nTargets met: " << MetCount() << " of " << TargetCount() << ".\n";
}

}  // namespace qnbench
