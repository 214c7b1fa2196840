#ifndef QNEXAMPLE_REPORTERSCOPE_HH
#define QNEXAMPLE_REPORTERSCOPE_HH

#include <mutex>

#include "ProgressBar.hh"
#include "QnException.hh"

namespace qnexample {

// The library's reports during a run, for as long as the scope lives: a
// warning becomes one line on standard error ("<program>: warning: <origin>
// <code>: <description>"), the progress bar wiped first and the terminal
// held, so that threads never mix their lines; a report of any other
// severity means the run cannot be trusted, and throws std::runtime_error
// ("the library reported ..."). The previous handler is put back at the end.
class ReporterScope {
 public:
  // A warning that a note of the program's has already explained, and that
  // is not shown again.
  using Explained = bool (*)(const char* origin, const char* description);

  ReporterScope(const char* program, ProgressBar& bar, std::mutex& terminal,
                Explained explained = nullptr);
  ~ReporterScope();
  ReporterScope(const ReporterScope&) = delete;
  ReporterScope& operator=(const ReporterScope&) = delete;

 private:
  QnExceptionHandler fPrevious;
};

}  // namespace qnexample

#endif
