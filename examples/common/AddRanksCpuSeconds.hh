#ifndef QNEXAMPLE_ADDRANKSCPUSECONDS_HH
#define QNEXAMPLE_ADDRANKSCPUSECONDS_HH

#include <cstddef>
#include <vector>

#include "Ranks.hh"
#include "SumOverRanks.hh"

namespace qnexample {

// Adds to rank 0's `result` the CPU seconds of every other rank: its own
// (`result.cpuSeconds`) and each of its learning runs'
// (`result.learning[i].cpuSeconds`), in rank order; the wall time stays
// rank 0's own, which waited for the others. The other ranks' results stay
// as they are. Every rank passes as many learning runs.
template <class Result>
void AddRanksCpuSeconds(Ranks& ranks, Result& result) {
  std::vector<double> seconds{result.cpuSeconds};
  for (const auto& run : result.learning) seconds.push_back(run.cpuSeconds);
  SumOverRanks(ranks, seconds);
  if (!ranks.IsRoot()) return;
  result.cpuSeconds = seconds[0];
  for (std::size_t i = 0; i < result.learning.size(); ++i) {
    result.learning[i].cpuSeconds = seconds[i + 1];
  }
}

}  // namespace qnexample

#endif
