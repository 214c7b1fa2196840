#ifndef QNTEST_RECORDINGREPORTER_HH
#define QNTEST_RECORDINGREPORTER_HH

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "QnException.hh"

namespace qntest {

// One call of QnException.
struct Report {
  std::string origin;
  std::string code;
  QnExceptionSeverity severity;
  std::string description;
};

bool operator==(const Report& a, const Report& b);
bool operator!=(const Report& a, const Report& b);
std::ostream& operator<<(std::ostream& out, const Report& report);

// What a throwing reporter throws.
struct ReporterThrow : std::runtime_error {
  ReporterThrow() : std::runtime_error("reporter threw") {}
};

// Installs an exception handler that records every report, for its own
// lifetime; the previous handler is put back afterwards. It can be told to
// throw ReporterThrow (after recording) at a given report, and to run an
// action at every report before recording it (the action does not run again
// for the reports made while it runs, which are recorded first).
class RecordingReporter {
 public:
  RecordingReporter();
  ~RecordingReporter();
  RecordingReporter(const RecordingReporter&) = delete;
  RecordingReporter& operator=(const RecordingReporter&) = delete;

  const std::vector<Report>& Reports() const { return fReports; }
  std::vector<std::string> Descriptions() const;
  void Clear() { fReports.clear(); }

  // The n-th report from now on throws (1: the next one); 0 never throws.
  void ThrowAt(std::size_t n) {
    fCountdown = n;
    fThrowAlways = false;
  }
  // Every report from now on throws.
  void ThrowAlways() {
    fCountdown = 0;
    fThrowAlways = true;
  }
  void NeverThrow() {
    fCountdown = 0;
    fThrowAlways = false;
  }
  // The action run at every report from now on; an empty one runs nothing.
  void During(std::function<void()> action) { fAction = std::move(action); }

 private:
  void Record(const char* origin, const char* code,
              QnExceptionSeverity severity, const char* description);

  std::vector<Report> fReports;
  std::size_t fCountdown = 0;
  bool fThrowAlways = false;
  std::function<void()> fAction;
  bool fInAction = false;
  QnExceptionHandler fPrevious;
};

}  // namespace qntest

#endif
