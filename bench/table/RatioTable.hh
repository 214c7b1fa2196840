#ifndef QNBENCH_RATIOTABLE_HH
#define QNBENCH_RATIOTABLE_HH

#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "Target.hh"

namespace qnbench {

// The medians of one qn-bench run, each figure divided by its floor and
// checked against its target, printed as Markdown tables.
class RatioTable {
 public:
  // Reads Google Benchmark's JSON results: the median aggregates where the
  // run was repeated, the single runs otherwise. A figure whose target names
  // a floor beside its own work is measured less that floor's time. A
  // figure whose floor is not among the results (a filtered run) keeps its
  // row without a ratio. A run with the counter "bytes_per_cell" is a figure
  // of memory: that counter, not its time, is divided by its floor's.
  // Throws std::runtime_error when the results hold no list of benchmarks.
  explicit RatioTable(const nlohmann::json& results);
  // The same from the text of the results; throws std::runtime_error, with
  // the parser's account of where, when the text is not JSON.
  static RatioTable FromText(const std::string& text);

  // The machine, then the floors, then the other figures with their ratios
  // and targets, then the figures of memory, then the count of targets met
  // and the floors missing.
  void Print(std::ostream& out) const;

  // The targets whose floors are among the results, and those met.
  int TargetCount() const;
  int MetCount() const;
  // The targets that cannot be checked, their floors missing.
  int UncheckedCount() const;
  // The floors that figures name and the results do not hold, in the order
  // of the figures.
  const std::vector<std::string>& MissingFloors() const {
    return fMissingFloors;
  }

 private:
  struct Row {
    std::string name;
    double ns = 0.;
    double draws = -1.;  // negative: not counted
    double bytes = -1.;  // per cell; negative: not a figure of memory
    Target target;
    int floor = -1;        // index of the floor's row; -1 for none
    int beside = -1;       // index of the row taken off the figure, if any
    bool missing = false;  // a floor it names is not among the results
  };

  // A row named "Floor/..." that names no floor of its own.
  static bool IsFloor(const Row& row);
  static bool HasTarget(const Row& row);
  static bool IsMemory(const Row& row) { return row.bytes >= 0.; }
  // The floor's name, with what is taken off the figure.
  std::string FloorName(const Row& row) const;
  double Ratio(const Row& row) const;
  bool Met(const Row& row) const;
  static std::string TargetText(const Target& target);
  void PrintFigure(std::ostream& out, const Row& row) const;
  void PrintMemory(std::ostream& out, const Row& row) const;

  std::vector<std::string> fContext;
  std::string fStatistic;
  std::vector<Row> fRows;
  std::vector<std::string> fMissingFloors;
};

}  // namespace qnbench

#endif
