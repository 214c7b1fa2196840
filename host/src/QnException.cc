#include "QnException.hh"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace {

const char* SeverityName(QnExceptionSeverity severity) {
  switch (severity) {
    case QnFatalError:
      return "FatalError";
    case QnFatalArgumentError:
      return "FatalArgumentError";
    case QnRunAbort:
      return "RunAbort";
    case QnEventAbort:
      return "EventAbort";
    case QnWarning:
      return "Warning";
  }
  return "Unknown";
}

void DefaultHandler(const char* origin, const char* code,
                    QnExceptionSeverity severity, const char* description) {
  // Built whole and written at once, so that reports from several threads
  // do not interleave within a line.
  std::string report;
  report += "\n-------- QnException: ";
  report += code;
  report += " --------\n      issued by : ";
  report += origin;
  report += "\n      severity  : ";
  report += SeverityName(severity);
  report += " (";
  report += std::to_string(static_cast<int>(severity));
  report += ")\n";
  report += description;
  report += "\n---------------------------------------------\n\n";
  std::cerr << report << std::flush;
}

// The installed handler, never changed once installed: installing another
// swaps the pointer, and a report runs the handler it loaded, which its
// pointer keeps alive until the report returns. Null: the default.
using SharedHandler = std::shared_ptr<const QnExceptionHandler>;

SharedHandler& InstalledHandler() {
  static SharedHandler handler;
  return handler;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void QnException(const char* origin, const char* code,
                 QnExceptionSeverity severity, const char* description) {
  origin = OrEmpty(origin);
  code = OrEmpty(code);
  description = OrEmpty(description);
  const SharedHandler handler = std::atomic_load(&InstalledHandler());
  if (handler) {
    (*handler)(origin, code, severity, description);
  } else {
    DefaultHandler(origin, code, severity, description);
  }
}

QnExceptionHandler QnSetExceptionHandler(QnExceptionHandler handler) {
  SharedHandler installed;
  if (handler) {
    installed = std::make_shared<const QnExceptionHandler>(std::move(handler));
  }
  const SharedHandler previous =
      std::atomic_exchange(&InstalledHandler(), std::move(installed));
  // A copy: a report in another thread may still be running the previous one.
  return previous ? *previous : QnExceptionHandler();
}
