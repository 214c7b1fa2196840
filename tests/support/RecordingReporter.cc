/*
 * Turns reports into a list that tests can compare and print. The constructor installs a handler
 * that passes each report to Record, which runs the action, stores the report and then may throw.
 * The destructor puts the previous handler back, so nested reporters must end in reverse order.
 */
#include "RecordingReporter.hh"

#include <ostream>
#include <utility>

namespace qntest {

bool operator==(const Report& a, const Report& b) {
  return a.origin == b.origin && a.code == b.code && a.severity == b.severity &&
         a.description == b.description;
}

bool operator!=(const Report& a, const Report& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << "{origin \"" << report.origin << "\", code \"" << report.code
             << "\", severity " << static_cast<int>(report.severity)
             << ", description \"" << report.description << "\"}";
}

// The handler holds this object's address. fPrevious is declared last, so the other members are
// ready once the handler is in place.
RecordingReporter::RecordingReporter()
    : fPrevious(QnSetExceptionHandler(
          [this](const char* origin, const char* code,
                 QnExceptionSeverity severity, const char* description) {
            Record(origin, code, severity, description);
          })) {}

RecordingReporter::~RecordingReporter() {
  QnSetExceptionHandler(std::move(fPrevious));
}

std::vector<std::string> RecordingReporter::Descriptions() const {
  std::vector<std::string> descriptions;
  for (const Report& report : fReports)
    descriptions.push_back(report.description);
  return descriptions;
}

void RecordingReporter::Record(const char* origin, const char* code,
                               QnExceptionSeverity severity,
                               const char* description) {
  if (fAction && !fInAction) {
    // Clears the flag even when the action throws; the report is then not recorded.
    struct InAction {
      bool& flag;
      ~InAction() { flag = false; }
    } inAction{fInAction};
    fInAction = true;
    fAction();
  }
  fReports.push_back(Report{origin, code, severity, description});
  // After ThrowAt(2) the first report lowers the countdown to 1 and the second to 0, which fires.
  // At 0 the test stops before the decrement, so the counter cannot wrap.
  const bool fire = fThrowAlways || (fCountdown != 0 && --fCountdown == 0);
  if (fire) throw ReporterThrow();
}

}  // namespace qntest
