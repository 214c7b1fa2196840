#ifndef QNFUZZ_REPORTERHOOK_HH
#define QNFUZZ_REPORTERHOOK_HH

#include <functional>

#include "QnException.hh"

namespace qnfuzz {

// For its own lifetime, runs an action at every report before passing the
// report on to the handler installed before it (a recording reporter, say).
// The action does not run again for reports made while it runs.
class ReporterHook {
 public:
  ReporterHook();
  ~ReporterHook();
  ReporterHook(const ReporterHook&) = delete;
  ReporterHook& operator=(const ReporterHook&) = delete;

  // An empty action does nothing.
  void During(std::function<void()> action) { fAction = std::move(action); }

 private:
  void Handle(const char* origin, const char* code,
              QnExceptionSeverity severity, const char* description);

  std::function<void()> fAction;
  bool fRunning = false;
  QnExceptionHandler fPrevious;
};

}  // namespace qnfuzz

#endif
