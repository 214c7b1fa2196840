#ifndef QNBENCH_RATIOTABLE_HH
#define QNBENCH_RATIOTABLE_HH

#include <iosfwd>
#include <string>
#include <vector>

#include "JsonValue.hh"
#include "Target.hh"

namespace qnbench {

// The medians of one qn-bench run, each figure divided by its floor and
// checked against its target, printed as Markdown tables.
class RatioTable {
 public:
  // Reads Google Benchmark's JSON results: the median aggregates where the
  // run was repeated, the single runs otherwise. A figure whose target names
  // a floor beside its own work is measured less that floor's time. Throws
  // std::runtime_error when a figure names a floor that the results do not
  // hold.
  explicit RatioTable(const JsonValue& results);

  // The machine, then the floors, then the other figures with their ratios
  // and targets.
  void Print(std::ostream& out) const;

  int TargetCount() const;
  int MetCount() const;

 private:
  struct Row {
    std::string name;
    double ns = 0.;
    double draws = -1.;  // negative: not counted
    Target target;
    int floor = -1;   // index of the floor's row; -1 for a floor
    int beside = -1;  // index of the row taken off the figure, if any
  };

  // A row named "Floor/..." that is measured against nothing.
  static bool IsFloor(const Row& row);
  // The floor's name, with what is taken off the figure.
  std::string FloorName(const Row& row) const;
  double Ratio(const Row& row) const;
  bool HasTarget(const Row& row) const;
  bool Met(const Row& row) const;
  static std::string TargetText(const Target& target);

  std::vector<std::string> fContext;
  std::string fStatistic;
  std::vector<Row> fRows;
};

}  // namespace qnbench

#endif
