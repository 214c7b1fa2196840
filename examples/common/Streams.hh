#ifndef QNEXAMPLE_STREAMS_HH
#define QNEXAMPLE_STREAMS_HH

#include <cstdint>

#include "QnHistoryEngine.hh"
#include "ThreadEngineScope.hh"

namespace qnexample {

// Where histories draw their numbers: history i of a run plays the
// QnHistoryEngine stream (seed, first + i), its copies too. A method's
// runs number their histories on from one run to the next, so that no two
// histories of a method share a stream.
struct Streams {
  std::uint64_t seed = 0;
  std::uint64_t first = 0;
};

// Plays the histories [first, last) of a run on the calling thread, with
// `engine` behind QnThreadEngines for them: before `play()` plays history
// h, the engine is set to its stream.
template <class Play>
void PlayStreams(QnHistoryEngine& engine, const Streams& streams,
                 std::int64_t first, std::int64_t last, Play&& play) {
  const ThreadEngineScope scope(engine);
  for (std::int64_t h = first; h < last; ++h) {
    engine.SetHistory(streams.seed,
                      streams.first + static_cast<std::uint64_t>(h));
    play();
  }
}

}  // namespace qnexample

#endif
