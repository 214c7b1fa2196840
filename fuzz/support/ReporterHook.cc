/*
 * Puts an action in front of the installed exception handler: each report runs the action, then
 * goes on to the earlier handler. Destruction reinstalls that handler, so nested hooks must end in
 * reverse order.
 */
#include "ReporterHook.hh"

#include <utility>

namespace qnfuzz {

ReporterHook::ReporterHook()
    : fPrevious(QnSetExceptionHandler(
          [this](const char* origin, const char* code,
                 QnExceptionSeverity severity, const char* description) {
            Handle(origin, code, severity, description);
          })) {}

ReporterHook::~ReporterHook() { QnSetExceptionHandler(std::move(fPrevious)); }

void ReporterHook::Handle(const char* origin, const char* code,
                          QnExceptionSeverity severity,
                          const char* description) {
  if (fAction && !fRunning) {
    // Clears the flag even when the action throws, so later reports run it again.
    struct Running {
      bool& flag;
      ~Running() { flag = false; }
    } running{fRunning};
    fRunning = true;
    fAction();
  }
  if (fPrevious) fPrevious(origin, code, severity, description);
}

}  // namespace qnfuzz
