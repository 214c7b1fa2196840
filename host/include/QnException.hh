#ifndef QNEXCEPTION_HH
#define QNEXCEPTION_HH

/// \file
/// The host's exception reporter: severities, the report and its handler.

#include <functional>

/// How grave a report is; the library reports QnFatalError and QnWarning.
enum QnExceptionSeverity {
  QnFatalError = 0,          ///< the run cannot be trusted
  QnFatalArgumentError = 1,  ///< a call was given arguments it cannot use
  QnRunAbort = 2,            ///< the run should stop
  QnEventAbort = 3,          ///< the event should stop
  QnWarning = 4              ///< a warning: the operation goes on
};

/// Reports a diagnostic to the installed handler. Null strings are passed on
/// as empty ones. Returns when the handler returns.
void QnException(const char* origin, const char* code,
                 QnExceptionSeverity severity, const char* description);

/// What receives every report: origin, code, severity and description.
using QnExceptionHandler =
    std::function<void(const char* origin, const char* code,
                       QnExceptionSeverity severity, const char* description)>;

/// Installs the handler that QnException calls and returns the previous one;
/// an empty handler restores the default, which writes one readable report to
/// std::cerr and returns, at every severity.
///
/// The handler is the process's: install it once, before any thread that may
/// report starts, and leave it in place until they have ended. A handler
/// installed while other threads report is safe (each report runs one whole
/// handler, the old or the new one, and a handler lives until the reports
/// running it return), but which of the two a report meets is not defined.
/// Every thread may run the handler at once: it must be safe to call from
/// several threads.
QnExceptionHandler QnSetExceptionHandler(QnExceptionHandler handler);

#endif
