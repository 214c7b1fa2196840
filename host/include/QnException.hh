#ifndef QNEXCEPTION_HH
#define QNEXCEPTION_HH

#include <functional>

enum QnExceptionSeverity {
  QnFatalError = 0,
  QnFatalArgumentError = 1,
  QnRunAbort = 2,
  QnEventAbort = 3,
  QnWarning = 4
};

// Reports a diagnostic to the installed handler. Null strings are passed on
// as empty ones. Returns when the handler returns.
void QnException(const char* origin, const char* code,
                 QnExceptionSeverity severity, const char* description);

using QnExceptionHandler =
    std::function<void(const char* origin, const char* code,
                       QnExceptionSeverity severity, const char* description)>;

// Installs the handler that QnException calls and returns the previous one;
// an empty handler restores the default, which writes one readable report to
// std::cerr and returns, at every severity.
QnExceptionHandler QnSetExceptionHandler(QnExceptionHandler handler);

#endif
