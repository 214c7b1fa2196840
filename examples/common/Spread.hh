#ifndef QNEXAMPLE_SPREAD_HH
#define QNEXAMPLE_SPREAD_HH

namespace qnexample {

class Ranks;

// Where a run plays: threads of this process, and the ranks of the run
// (none: this process alone).
struct Spread {
  int threads = 1;
  Ranks* ranks = nullptr;
  // The threads' windows and importances in one shared table (else in
  // stores of each thread's own), where the example leaves it to the run.
  bool sharedTables = false;
};

}  // namespace qnexample

#endif
