/*
 * Sends reports through QnException and checks where they arrive: as text on std::cerr when no
 * handler is installed, or as a call to the handler given to QnSetExceptionHandler. The installed
 * handler is shared by the whole program, so a test that installs one has to put the former one
 * back, by hand or through the destructor of RecordingReporter.
 */
#include "QnException.hh"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/CapturedStream.hh"
#include "support/RecordingReporter.hh"

using qntest::CapturedStream;
using qntest::RecordingReporter;
using qntest::Report;

namespace {

TEST(QnExceptionTest, DefaultHandlerWritesOneReadableReportToCerr) {
  struct {
    QnExceptionSeverity severity;
    const char* shown;
  } const cases[] = {
      {QnFatalError, "FatalError (0)"},
      {QnFatalArgumentError, "FatalArgumentError (1)"},
      {QnRunAbort, "RunAbort (2)"},
      {QnEventAbort, "EventAbort (3)"},
      {QnWarning, "Warning (4)"},
  };
  for (const auto& c : cases) {
    // A new capture for each severity, so that the text of an earlier report cannot satisfy the
    // searches below.
    CapturedStream err(std::cerr);
    QnException("Origin::Error()", "Code0001", c.severity,
                "first line\nsecond line");
    const std::string text = err.Text();
    EXPECT_NE(text.find("Code0001"), std::string::npos) << text;
    EXPECT_NE(text.find("Origin::Error()"), std::string::npos) << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    EXPECT_NE(text.find("first line\nsecond line\n"), std::string::npos)
        << text;
  }
}

TEST(QnExceptionTest, NullTextsAreReportedAsEmpty) {
  RecordingReporter reporter;
  QnException(nullptr, nullptr, QnWarning, nullptr);
  EXPECT_EQ(reporter.Reports(), (std::vector<Report>{{"", "", QnWarning, ""}}));

  // An empty handler brings back the default while the recorder is still in scope, so the same
  // null texts now go through the default's own printing.
  QnSetExceptionHandler(nullptr);
  CapturedStream err(std::cerr);
  QnException(nullptr, nullptr, QnFatalError, nullptr);
  EXPECT_NE(err.Text().find("FatalError (0)"), std::string::npos);
}

TEST(QnExceptionTest, InstalledHandlerReplacesTheDefaultAndIsReturned) {
  std::vector<std::string> seen;
  const QnExceptionHandler first = [&seen](const char* origin, const char* code,
                                           QnExceptionSeverity severity,
                                           const char* description) {
    seen.push_back(std::string(origin) + "|" + code + "|" +
                   std::to_string(severity) + "|" + description);
  };
  CapturedStream err(std::cerr);
  const QnExceptionHandler before = QnSetExceptionHandler(first);
  // Holds only if the tests run before this one left no handler installed.
  EXPECT_FALSE(before);  // the default

  QnException("O", "C", QnEventAbort, "D");
  EXPECT_EQ(seen, std::vector<std::string>{"O|C|3|D"});

  const QnExceptionHandler previous = QnSetExceptionHandler({});
  ASSERT_TRUE(previous);
  // The handler taken out still works when called directly and adds the second entry to seen; the
  // next report goes to std::cerr and must leave the size at 2.
  previous("P", "Q", QnWarning, "R");
  EXPECT_EQ(seen.back(), "P|Q|4|R");

  QnException("O", "C", QnWarning, "default again");
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_NE(err.Text().find("default again"), std::string::npos);
}

TEST(QnExceptionTest, HandlerMayReplaceItselfWhileRunning) {
  int calls = 0;
  QnExceptionHandler previous = QnSetExceptionHandler(
      [&calls](const char*, const char*, QnExceptionSeverity, const char*) {
        ++calls;
        // Destroys the handler being run, unless the reporter runs a copy.
        QnSetExceptionHandler([&calls](const char*, const char*,
                                       QnExceptionSeverity,
                                       const char*) { calls += 10; });
      });
  QnException("O", "C", QnWarning, "D");
  QnException("O", "C", QnWarning, "D");
  // The first report adds 1 and installs the second handler, which adds 10 on the second report: 1
  // + 10 = 11. A first handler still in place would give 2.
  EXPECT_EQ(calls, 11);
  QnSetExceptionHandler(previous);
}

TEST(QnExceptionTest, RecordingReporterRestoresThePreviousHandler) {
  RecordingReporter outer;
  {
    RecordingReporter inner;
    QnException("O", "C", QnWarning, "inner");
    EXPECT_EQ(inner.Reports().size(), 1u);
  }
  QnException("O", "C", QnWarning, "outer");
  // Exactly one: the inner report went to the inner recorder alone, not to both.
  ASSERT_EQ(outer.Reports().size(), 1u);
  EXPECT_EQ(outer.Reports()[0].description, "outer");
}

}  // namespace
