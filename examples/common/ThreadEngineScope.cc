/*
 * Sets the thread's engine by address and clears it at the end, so the engine must outlive the
 * scope and scopes do not nest.
 */
#include "ThreadEngineScope.hh"

#include "QnHistoryEngine.hh"
#include "QnThreadEngines.hh"

namespace qnexample {

ThreadEngineScope::ThreadEngineScope(QnHistoryEngine& engine) {
  QnThreadEngines::SetThreadEngine(&engine);
}

ThreadEngineScope::~ThreadEngineScope() {
  QnThreadEngines::SetThreadEngine(nullptr);
}

}  // namespace qnexample
