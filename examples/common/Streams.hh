#ifndef QNEXAMPLE_STREAMS_HH
#define QNEXAMPLE_STREAMS_HH

#include <cstdint>

namespace qnexample {

// Where histories draw their numbers: history i of a run plays the
// QnHistoryEngine stream (seed, first + i), its copies too. A method's
// runs number their histories on from one run to the next, so that no two
// histories of a method share a stream.
struct Streams {
  std::uint64_t seed = 0;
  std::uint64_t first = 0;
};

}  // namespace qnexample

#endif
