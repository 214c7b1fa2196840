/*
 * Raises library exceptions through QnException while a ReporterScope is alive and looks at what
 * becomes of them. A warning turns into one line on standard error unless the predicate says it is
 * already explained; the other severities turn into a std::runtime_error. Once the scope ends,
 * reports go to the handler that was there before it.
 */
#include "ReporterScope.hh"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/CapturedStream.hh"
#include "support/RecordingReporter.hh"

namespace qnexample {
namespace {

// Compares the characters, since equal origins need not be the same pointer.
bool IsExplained(const char* origin, const char*) {
  return std::strcmp(origin, "Explained::Warning()") == 0;
}

class ReporterScopeTest : public ::testing::Test {
 protected:
  std::ostringstream fBarOut;
  // Not enabled, so the bar itself draws nothing during these tests.
  ProgressBar fBar{fBarOut, false};
  std::mutex fTerminal;
};

TEST_F(ReporterScopeTest, AWarningIsOneLineOnStandardError) {
  qntest::CapturedStream err(std::cerr);
  const ReporterScope scope("qn-test", fBar, fTerminal, IsExplained);
  // The inner line break becomes a blank and the last one is dropped, which keeps the warning on
  // one line.
  QnException("QnIStore::Error()", "GeomBias1001", QnWarning,
              "GetImportance() - first line\nsecond line\n");
  QnException("Explained::Warning()", "GeomBias1001", QnWarning,
              "already said");
  EXPECT_EQ(err.Text(),
            "qn-test: warning: QnIStore::Error() GeomBias1001: "
            "GetImportance() - first line second line\n");
}

TEST_F(ReporterScopeTest, AnyOtherSeverityEndsTheRun) {
  const ReporterScope scope("qn-test", fBar, fTerminal);
  for (const QnExceptionSeverity severity :
       {QnFatalError, QnFatalArgumentError, QnRunAbort, QnEventAbort}) {
    try {
      QnException("QnIStore::Error()", "GeomBias0002", severity,
                  "AddImportanceGeometryCell() - Region already existing!");
      // Reached only if QnException returns. It does not stop the test, so the remaining
      // severities are still tried.
      ADD_FAILURE() << "no throw at severity " << severity;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(),
                   "the library reported QnIStore::Error() GeomBias0002: "
                   "AddImportanceGeometryCell() - Region already existing!");
    }
  }
}

TEST_F(ReporterScopeTest, PutsThePreviousHandlerBack) {
  // Must be made before the scope, so that the recorder is the handler the scope finds and puts
  // back.
  qntest::RecordingReporter recorder;
  { const ReporterScope scope("qn-test", fBar, fTerminal); }
  QnException("Origin", "Code", QnFatalError, "after the scope");
  ASSERT_EQ(recorder.Reports().size(), 1u);
  EXPECT_EQ(recorder.Descriptions().front(), "after the scope");
}

}  // namespace
}  // namespace qnexample
