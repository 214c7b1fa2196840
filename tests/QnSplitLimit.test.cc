/*
 * Drives QnSplitLimit through sequences of splitting decisions and checks what each one becomes,
 * how many copies the current history has used and which totals move. Tables of steps go through
 * RunHistories, which opens each history and applies its steps in turn. Order matters there,
 * because what is left of the budget depends on the earlier steps of the same history. Other tests
 * call Apply directly for extreme limits, maxima below one, decisions that make no sense and the
 * printed summary.
 */
#include "QnSplitLimit.hh"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/CapturedStream.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::CapturedStream;
using qntest::EngineScope;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::ScriptedEngine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Origin, code and severity are the same for every report expected in these tests; only the
// description differs.
Report LimitError(const std::string& description) {
  return {"QnSplitLimit::Error()", "GeomBias0002", QnFatalError, description};
}

const Report kBadDecision = LimitError(
    "Apply() - Counts must be 0 or more and weights finite numbers; the "
    "decision becomes a kill.");

// Compares the sign bits as well, because == takes 0.0 and -0.0 as equal. A NaN weight is not the
// same as itself here.
bool Same(const QnNsplit_Weight& a, const QnNsplit_Weight& b) {
  return a.fN == b.fN && a.fW == b.fW &&
         std::signbit(a.fW) == std::signbit(b.fW);
}

// |m * w - total|, computed exactly: the residual of the fma is exact when
// m * w lies that close to total.
double Residual(int m, double w, double total) {
  return std::fabs(std::fma(m, w, -total));
}

// What Apply promises of the weight: an unchanged decision, {1, P} or
// {m, w} with w the double nearest P / m, where P = n * w in double.
::testing::AssertionResult CarriesTheWeight(const QnNsplit_Weight& in,
                                            const QnNsplit_Weight& out) {
  // Rounded once, and everything below is measured against this rounded product, not against the
  // exact one.
  const double total = in.fN * in.fW;
  if (Same(in, out)) return ::testing::AssertionSuccess();
  if (out.fN == 1) {
    if (out.fW == total) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "refused with weight " << out.fW;
  }
  const double residual = Residual(out.fN, out.fW, total);
  for (double neighbour :
       {std::nextafter(out.fW, -kInf), std::nextafter(out.fW, kInf)}) {
    // Strictly less, so a neighbour that is just as close does not fail the result.
    if (Residual(out.fN, neighbour, total) < residual) {
      return ::testing::AssertionFailure()
             << out.fW << " is not the double nearest " << total << " / "
             << out.fN;
    }
  }
  // The double nearest P / m is off by at most 2^-53 of its value, and multiplying by m keeps that
  // ratio. This also catches a split turned into {0, 0.0}: with m = 0 both neighbours do no
  // better, but the residual is the whole total.
  if (residual > 0x1p-53 * std::fabs(total)) {
    return ::testing::AssertionFailure() << "residual " << residual;
  }
  return ::testing::AssertionSuccess();
}

// A split into n adds n - 1 copies, as one of the n is the particle already there: {3, 0.1} takes
// the count from 0 to 2. Kills, passes and refused splits add none.
struct Step {
  const char* what;
  QnNsplit_Weight decision;
  QnNsplit_Weight expected;
  long copies;  // in the history after the step
};

struct Counts {
  long capped;
  long refused;
  long historiesAtBudget;
};

Counts CountsOf(const QnSplitLimit& limit) {
  return {limit.GetCappedDecisions(), limit.GetRefusedDecisions(),
          limit.GetHistoriesAtBudget()};
}

bool operator==(const Counts& a, const Counts& b) {
  return a.capped == b.capped && a.refused == b.refused &&
         a.historiesAtBudget == b.historiesAtBudget;
}

// Lets EXPECT_EQ show a mismatch in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{capped " << c.capped << ", refused " << c.refused
             << ", histories " << c.historiesAtBudget << "}";
}

// Runs the steps through the limit, history by history, and checks each
// result, the weight it carries, and the copies after it.
void RunHistories(QnSplitLimit& limit,
                  const std::vector<std::vector<Step>>& histories) {
  for (const std::vector<Step>& history : histories) {
    // Clears the copies of the history before, but not the totals over all histories, which
    // callers read after the run.
    limit.BeginHistory();
    EXPECT_EQ(limit.GetHistoryCopies(), 0);
    for (const Step& step : history) {
      const QnNsplit_Weight out = limit.Apply(step.decision);
      EXPECT_TRUE(Same(out, step.expected))
          << step.what << ": " << step.decision << " gave " << out;
      // Works from the decision alone, so a wrong expected value in a table cannot hide lost
      // weight.
      EXPECT_TRUE(CarriesTheWeight(step.decision, out)) << step.what;
      EXPECT_EQ(limit.GetHistoryCopies(), step.copies) << step.what;
    }
  }
}

TEST(SplitLimitTest, CapsAndBudgetKeepTheTotalWeight) {
  ScriptedEngine engine;  // nothing queued: a draw fails the test
  EngineScope scope{engine};
  RecordingReporter reporter;
  // At most 4 particles per decision and 10 copies per history. In the first history {7, 0.1} is
  // cut to 4 and brings the copies from 5 to 8. {1000, 1.0 / 3} would also be cut to 4, but 3 more
  // copies make 11, so it goes on as one particle with the whole weight. It is not trimmed to the
  // 2 copies left; the next split into 3 uses exactly those.
  QnSplitLimit limit(4, 10);
  RunHistories(
      limit,
      {{
           {"kill", {0, 0.0}, {0, 0.0}, 0},
           {"pass", {1, 0.7}, {1, 0.7}, 0},
           {"split within the cap", {3, 0.1}, {3, 0.1}, 2},
           {"split at the cap", {4, 0.25}, {4, 0.25}, 5},
           // 7 * 0.1 is 0.7000000000000001 in double.
           {"capped", {7, 0.1}, {4, 7 * 0.1 / 4}, 8},
           {"capped, then past the budget",
            {1000, 1.0 / 3},
            {1, 1000 * (1.0 / 3)},
            8},
           {"split to the budget exactly", {3, 1.0 / 3}, {3, 1.0 / 3}, 10},
           {"one copy past the budget", {2, 0.5}, {1, 1.0}, 10},
           {"kill at the budget", {0, 0.0}, {0, 0.0}, 10},
           {"pass at the budget", {1, 2.0}, {1, 2.0}, 10},
           {"largest split past it", {INT_MAX, 1e-9}, {1, INT_MAX * 1e-9}, 10},
       },
       {
           {"a new history splits", {2, 0.5}, {2, 0.5}, 1},
           {"capped", {9, 1.0}, {4, 2.25}, 4},
           {"capped, rounded", {7, 1.0 / 3}, {4, 7 * (1.0 / 3) / 4}, 7},
           {"to the budget again", {4, 0.5}, {4, 0.5}, 10},
           {"past it again", {2, 0.5}, {1, 1.0}, 10},
       },
       {
           {"pass", {1, 0.5}, {1, 0.5}, 0},
           {"split", {3, 1.0}, {3, 1.0}, 2},
           {"capped", {5, 1.0}, {4, 1.25}, 5},
           {"capped, rounded", {50, 0.02}, {4, 50 * 0.02 / 4}, 8},
           {"the same past the budget", {50, 0.02}, {1, 50 * 0.02}, 8},
       },
       {
           {"a history within the budget", {2, 0.5}, {2, 0.5}, 1},
       }});
  // Capped are 1, 2 and 2 decisions in the first three histories, refused 3, 1 and 1. A refused
  // split does not count as capped too, even when it is above the cap, like the one into 1000. A
  // history counts once however many splits it refuses, and the third counts although its copies
  // stop at 8.
  EXPECT_EQ(CountsOf(limit), (Counts{5, 5, 3}));
  EXPECT_EQ(engine.Draws(), 0u);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST(SplitLimitTest, SignedZeroAndHugeWeightsAreSoundDecisions) {
  RecordingReporter reporter;
  // A decision is sound as long as its total is finite, whatever the sign: 2 * 8e307 is 1.6e308
  // and still fits a double, so that split is first accepted and later, with all 5 copies used,
  // refused with its weight intact.
  QnSplitLimit limit(2, 5);
  RunHistories(limit, {{
                          {"negative weight", {3, -1.0}, {2, -1.5}, 1},
                          {"zero weight", {5, 0.0}, {2, 0.0}, 2},
                          {"negative zero", {1, -0.0}, {1, -0.0}, 2},
                          {"kill with a weight", {0, 0.5}, {0, 0.5}, 2},
                          {"largest split",
                           {INT_MAX, 1.0 / INT_MAX},
                           {2, INT_MAX * (1.0 / INT_MAX) / 2},
                           3},
                          // Totals near the largest double.
                          {"huge pass", {1, 1e308}, {1, 1e308}, 3},
                          {"huge kill", {0, 1e308}, {0, 1e308}, 3},
                          {"huge split", {2, 8e307}, {2, 8e307}, 4},
                          {"huge split capped", {3, 1e300}, {2, 1.5e300}, 5},
                          {"huge split refused", {2, 8e307}, {1, 1.6e308}, 5},
                      }});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST(SplitLimitTest, FirstHistoryStartsAtConstruction) {
  QnSplitLimit limit(10, 3);
  EXPECT_EQ(limit.GetHistoryCopies(), 0);
  // Takes 3 copies, the whole budget, without a call to BeginHistory, so the next split is
  // refused.
  EXPECT_TRUE(Same(limit.Apply({4, 0.25}), {4, 0.25}));
  EXPECT_TRUE(Same(limit.Apply({2, 0.5}), {1, 1.0}));
  EXPECT_EQ(CountsOf(limit), (Counts{0, 1, 1}));
}

TEST(SplitLimitTest, LargestBudgetDoesNotOverflow) {
  QnSplitLimit limit(INT_MAX, LONG_MAX);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Same(limit.Apply({INT_MAX, 0.5}), {INT_MAX, 0.5}));
  }
  // Each split adds INT_MAX - 1 copies, so the sum is beyond int and has to be counted in a long.
  EXPECT_EQ(limit.GetHistoryCopies(), 3L * (INT_MAX - 1L));
  EXPECT_EQ(CountsOf(limit), (Counts{0, 0, 0}));
}

TEST(SplitLimitTest, MaximumBelowOneIsReportedAndOneIsUsed) {
  const Report perDecision = LimitError(
      "QnSplitLimit() - maximum split per decision must be at least 1; 1 is "
      "used.");
  const Report perHistory = LimitError(
      "QnSplitLimit() - maximum copies per history must be at least 1; 1 is "
      "used.");
  struct {
    int perDecision;
    long perHistory;
    // In the order they are made: the maximum per decision comes before the one per history.
    std::vector<Report> reports;
  } const cases[] = {
      {0, 10, {perDecision}},
      {-3, 10, {perDecision}},
      {INT_MIN, 10, {perDecision}},
      {10, 0, {perHistory}},
      {10, -1, {perHistory}},
      {10, LONG_MIN, {perHistory}},
      {0, 0, {perDecision, perHistory}},
      {1, 1, {}},
  };
  for (const auto& c : cases) {
    RecordingReporter reporter;
    QnSplitLimit limit(c.perDecision, c.perHistory);
    EXPECT_EQ(reporter.Reports(), c.reports)
        << c.perDecision << " " << c.perHistory;
    const int maxSplit = c.perDecision < 1 ? 1 : c.perDecision;
    const long budget = c.perHistory < 1 ? 1 : c.perHistory;
    EXPECT_EQ(limit.GetMaxCopiesPerDecision(), maxSplit);
    EXPECT_EQ(limit.GetMaxCopiesPerHistory(), budget);
    // With a maximum of 1 every split goes on as one particle; with a budget
    // of 1 the first split in two is the last.
    const QnNsplit_Weight first = limit.Apply({2, 0.5});
    const QnNsplit_Weight second = limit.Apply({2, 0.5});
    EXPECT_TRUE(Same(first, maxSplit == 1 ? QnNsplit_Weight{1, 1.0}
                                          : QnNsplit_Weight{2, 0.5}));
    EXPECT_TRUE(Same(second, maxSplit == 1 || budget == 1
                                 ? QnNsplit_Weight{1, 1.0}
                                 : QnNsplit_Weight{2, 0.5}));
  }
}

TEST(SplitLimitTest, SenselessDecisionIsReportedAndKilled) {
  // A negative count is bad even where the total is positive, as in {-2, -0.5}, and a weight that
  // is not finite is bad even for a kill. The last two have finite weights, but their totals
  // overflow to infinity.
  const QnNsplit_Weight bad[] = {
      {-1, 1.0},  {INT_MIN, 1.0}, {-2, -0.5}, {1, kNaN},  {1, kInf},
      {3, -kInf}, {0, kInf},      {0, kNaN},  {2, 1e308}, {INT_MAX, 1e300},
  };
  for (const QnNsplit_Weight& decision : bad) {
    RecordingReporter reporter;
    QnSplitLimit limit(4, 10);
    // Puts 2 copies in the history first, so the checks below can tell a count left alone from one
    // reset or changed.
    limit.Apply({3, 1.0});
    const QnNsplit_Weight out = limit.Apply(decision);
    EXPECT_TRUE(Same(out, {0, 0.0})) << decision << " gave " << out;
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{kBadDecision})
        << decision;
    EXPECT_EQ(limit.GetHistoryCopies(), 2) << decision;
    EXPECT_EQ(CountsOf(limit), (Counts{0, 0, 0})) << decision;
  }
}

TEST(SplitLimitTest, PrinterWritesTheCountsOnOneLine) {
  QnSplitLimit limit(4, 4);
  limit.Apply({8, 0.5});  // capped: 3 copies
  limit.Apply({2, 0.5});  // 4 copies
  limit.Apply({2, 0.5});  // refused
  // The totals run on into the second history, which caps a split but refuses none, so 2 decisions
  // stand beside 1 history.
  limit.BeginHistory();
  limit.Apply({5, 0.5});  // capped
  std::ostringstream target;
  CapturedStream captured(target);
  std::ostream& returned = target << limit;
  EXPECT_EQ(&returned, &target);
  EXPECT_EQ(captured.Text(),
            "capped 2 decisions to 4 particles, refused 1 split past 4 "
            "copies in 1 history\n");
  // The line ends in a plain newline; std::endl would show up here as a flush.
  EXPECT_TRUE(captured.Flushes().empty());

  std::ostringstream fresh;
  // Zero takes the plural and one the singular, for the maxima as well as the counts.
  fresh << QnSplitLimit(1, 1);
  EXPECT_EQ(fresh.str(),
            "capped 0 decisions to 1 particle, refused 0 splits past 1 copy "
            "in 0 histories\n");
}

}  // namespace
