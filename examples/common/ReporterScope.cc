/*
 * Routes the library's reports through a handler for the lifetime of a scope, then restores the
 * handler that was set before. Nested scopes must therefore end in reverse order. The handler
 * holds references to the bar and the mutex, so both must outlive the scope.
 */
#include "ReporterScope.hh"

#include <iostream>
#include <stdexcept>
#include <string>

#include "Text.hh"

namespace qnexample {

ReporterScope::ReporterScope(const char* program, ProgressBar& bar,
                             std::mutex& terminal, Explained explained)
    : fPrevious(QnSetExceptionHandler([program, &bar, &terminal, explained](
                                          const char* origin, const char* code,
                                          QnExceptionSeverity severity,
                                          const char* description) {
        const std::string text =
            std::string(origin) + " " + code + ": " + OneLine(description);
        if (severity == QnWarning) {
          if (explained != nullptr && explained(origin, description)) {
            return;
          }
          // Covers both the wipe and the message; a thread that already holds this mutex must not
          // cause a warning.
          const std::lock_guard<std::mutex> lock(terminal);
          bar.Clear();
          std::cerr << program << ": warning: " << text << '\n';
          return;
        }
        throw std::runtime_error("the library reported " + text);
      })) {}

ReporterScope::~ReporterScope() { QnSetExceptionHandler(fPrevious); }

}  // namespace qnexample
