#ifndef QNEXAMPLE_SUMOVERRANKS_HH
#define QNEXAMPLE_SUMOVERRANKS_HH

#include <vector>

namespace qnexample {

class Ranks;

// Adds to rank 0's `values` every other rank's, element by element, in rank
// order; the other ranks' stay as they are. Every rank passes as many.
void SumOverRanks(Ranks& ranks, std::vector<double>& values);

}  // namespace qnexample

#endif
