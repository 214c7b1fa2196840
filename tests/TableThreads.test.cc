// Eight threads look up one table at once, each with a cursor of its own,
// and every answer and report is the store's. Run under ThreadSanitizer, it
// also shows that a lookup writes nothing the threads share.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QnException.hh"
#include "QnImportanceTable.hh"
#include "QnWeightWindowTable.hh"
#include "support/RecordingReporter.hh"
#include "support/StoreCases.hh"
#include "support/TableLookups.hh"

using qntest::Answer;
using qntest::BandKind;
using qntest::CaseGeometry;
using qntest::ImportanceKind;
using qntest::Lookup;
using qntest::Report;
using qntest::StoreCase;

namespace {

constexpr int kThreads = 8;
constexpr int kPasses = 2;

thread_local std::vector<Report>* tReports = nullptr;

// Sends each report to the vector of the thread that made it.
class ThreadReporter {
 public:
  ThreadReporter()
      : fPrevious(QnSetExceptionHandler([](const char* origin, const char* code,
                                           QnExceptionSeverity severity,
                                           const char* description) {
          if (tReports != nullptr) {
            tReports->push_back({origin, code, severity, description});
          }
        })) {}
  ~ThreadReporter() { QnSetExceptionHandler(std::move(fPrevious)); }
  ThreadReporter(const ThreadReporter&) = delete;
  ThreadReporter& operator=(const ThreadReporter&) = delete;

 private:
  QnExceptionHandler fPrevious;
};

// The store's answers, asked in one thread.
template <class Store>
std::vector<Answer> StoreAnswers(const Store& store,
                                 const std::vector<Lookup>& lookups,
                                 const CaseGeometry& geometry,
                                 const std::string& origin) {
  qntest::RecordingReporter reporter;
  std::vector<Answer> answers;
  for (const Lookup& l : lookups) {
    answers.push_back(qntest::AskStore(store, l, reporter, geometry, origin));
  }
  return answers;
}

// The lookups that gave another answer than the store's, over all threads;
// each thread starts at another place and every other one goes backwards.
template <class Table>
std::size_t SharedMismatches(const Table& table,
                             const std::vector<Lookup>& lookups,
                             const std::vector<Answer>& expected) {
  std::vector<std::size_t> mismatches(kThreads, 0);
  const ThreadReporter reporter;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Report> reports;
      tReports = &reports;
      QnTableCursor cursor;
      const std::size_t n = lookups.size();
      const std::size_t start = n * static_cast<std::size_t>(t) / kThreads;
      for (int pass = 0; pass < kPasses; ++pass) {
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t step = t % 2 == 0 ? k : n - 1 - k;
          const std::size_t i = (start + step) % n;
          const Lookup& l = lookups[i];
          reports.clear();
          const unsigned long long bits =
              l.isKnown ? table.IsKnown(l.cell, cursor)
                        : qntest::Bits(qntest::Value(table, l, cursor));
          if (bits != expected[i].bits || reports != expected[i].reports) {
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
      tReports = nullptr;
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::size_t total = 0;
  for (std::size_t m : mismatches) total += m;
  return total;
}

class TableThreadsTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(TableThreadsTest, WeightWindowTableAnswersEightThreadsAtOnce) {
  // No counting of ancestry questions: its counter is not for threads.
  const CaseGeometry geometry(false);
  for (BandKind kind : {BandKind::kTen, BandKind::kOdd}) {
    const auto store =
        qntest::MakeWeightWindowStore(geometry, GetParam(), kind);
    const QnWeightWindowTable table(*store);
    const auto lookups = qntest::WindowLookups(geometry, GetParam(), *store);
    const auto expected =
        StoreAnswers(*store, lookups, geometry, "QnWeightWindowTable::Error()");
    EXPECT_EQ(SharedMismatches(table, lookups, expected), 0u) << kind;
  }
}

TEST_P(TableThreadsTest, ImportanceTableAnswersEightThreadsAtOnce) {
  const CaseGeometry geometry(false);
  const auto store =
      qntest::MakeImportanceStore(geometry, GetParam(), ImportanceKind::kOdd);
  const QnImportanceTable table(*store);
  const auto lookups = qntest::ImportanceLookups(geometry, GetParam());
  const auto expected =
      StoreAnswers(*store, lookups, geometry, "QnImportanceTable::Error()");
  EXPECT_EQ(SharedMismatches(table, lookups, expected), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, TableThreadsTest,
                         ::testing::ValuesIn(qntest::StoreCases()),
                         [](const ::testing::TestParamInfo<StoreCase>& param) {
                           return qntest::TestName(param.param.name);
                         });

}  // namespace
