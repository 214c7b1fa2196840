#ifndef QNEXAMPLE_THREADENGINE_HH
#define QNEXAMPLE_THREADENGINE_HH

#include "QnHistoryEngine.hh"

namespace qnexample {

// A thread's engine on cache lines of its own: every draw writes it, and
// engines side by side would make the threads' caches fight over a line.
struct alignas(64) ThreadEngine {
  QnHistoryEngine engine;
};

}  // namespace qnexample

#endif
