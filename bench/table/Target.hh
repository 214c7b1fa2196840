#ifndef QNBENCH_TARGET_HH
#define QNBENCH_TARGET_HH

#include <string>

namespace qnbench {

// What a figure is measured against and what it must meet. A benchmark
// writes it into its label; the ratio table reads it back from the results.
struct Target {
  // The run name of the floor the figure is divided by.
  std::string floor;
  // The figure may take at most this many times its floor; 0 sets no bound.
  double maxRatio = 0.;
  // The random draws each call must make; negative when not checked.
  int draws = -1;
  // The figure may take at most this many nanoseconds more than its floor;
  // 0 sets no bound.
  double maxExcessNs = 0.;
  // The run name of a floor that the figure pays beside its own work (a
  // host's query that it must make): taken off the figure before the
  // division. Empty when there is none.
  std::string beside{};

  // "floor=<name>", then " beside=<name>", " max=<ratio>", " above=<ns>"
  // and " draws=<n>" where set.
  std::string Label() const;
  // Reads a label written by Label(); other labels give no floor.
  static Target FromLabel(const std::string& label);
};

}  // namespace qnbench

#endif
