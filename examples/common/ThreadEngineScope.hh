#ifndef QNEXAMPLE_THREADENGINESCOPE_HH
#define QNEXAMPLE_THREADENGINESCOPE_HH

class QnHistoryEngine;

namespace qnexample {

// The calling thread's engine behind QnThreadEngines for a scope; none
// again after it.
class ThreadEngineScope {
 public:
  explicit ThreadEngineScope(QnHistoryEngine& engine);
  ~ThreadEngineScope();
  ThreadEngineScope(const ThreadEngineScope&) = delete;
  ThreadEngineScope& operator=(const ThreadEngineScope&) = delete;
};

}  // namespace qnexample

#endif
