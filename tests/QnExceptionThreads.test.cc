#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "QnException.hh"

namespace {

// Threads report while another installs one handler after another: every
// report runs exactly one whole handler, and no handler is destroyed while a
// report runs it. Run under ThreadSanitizer, any unguarded access to the
// installed handler is reported.
TEST(QnExceptionThreadsTest, InstallingWhileOthersReportLosesNoReport) {
  constexpr int kReporters = 4;
  constexpr long kReportsEach = 2000;
  constexpr int kHandlers = 8;
  std::array<std::atomic<long>, kHandlers> counts{};
  std::atomic<long> mismatches{0};
  // A capture too big for std::function's own buffer: each handler lives
  // on the heap, so a report that ran a destroyed one reads freed memory.
  const auto handler = [&counts, &mismatches](int i) -> QnExceptionHandler {
    const std::string name = "handler " + std::to_string(i) +
                             " with a name longer than a small buffer";
    return [&counts, &mismatches, i, name](const char*, const char* code,
                                           QnExceptionSeverity, const char*) {
      if (name.compare(0, 8, "handler ") != 0 || std::string(code) != "Code") {
        ++mismatches;
      }
      ++counts[i];
    };
  };
  const QnExceptionHandler before = QnSetExceptionHandler(handler(0));

  // The reporters start once the installs have, so that the two overlap
  // however the threads are scheduled (valgrind runs one at a time).
  std::atomic<int> running{kReporters};
  std::atomic<bool> installing{false};
  std::vector<std::thread> reporters;
  for (int t = 0; t < kReporters; ++t) {
    reporters.emplace_back([&running, &installing] {
      while (!installing) std::this_thread::yield();
      for (long r = 0; r < kReportsEach; ++r) {
        QnException("Origin", "Code", QnWarning, "from a thread");
      }
      --running;
    });
  }
  long installs = 0;
  do {
    QnSetExceptionHandler(handler(static_cast<int>(++installs % kHandlers)));
    installing = true;
  } while (running > 0);
  for (std::thread& thread : reporters) thread.join();
  QnSetExceptionHandler(before);

  long total = 0;
  for (const std::atomic<long>& count : counts) total += count;
  EXPECT_EQ(total, kReporters * kReportsEach);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(installs, 0);
}

// The previous handler that an install returns stays usable after others
// have replaced it.
TEST(QnExceptionThreadsTest, ReturnedHandlerOutlivesItsReplacement) {
  int calls = 0;
  const QnExceptionHandler before = QnSetExceptionHandler(
      [&calls](const char*, const char*, QnExceptionSeverity, const char*) {
        ++calls;
      });
  const QnExceptionHandler first = QnSetExceptionHandler(
      [](const char*, const char*, QnExceptionSeverity, const char*) {});
  QnSetExceptionHandler(before);
  ASSERT_TRUE(first);
  first("O", "C", QnWarning, "D");
  EXPECT_EQ(calls, 1);
}

}  // namespace
