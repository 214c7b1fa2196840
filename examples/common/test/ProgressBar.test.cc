#include "ProgressBar.hh"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qnexample {
namespace {

TEST(ProgressLine, ShowsTheMethodTheShareAndTheTimeLeft) {
  struct Case {
    std::int64_t done;
    std::int64_t total;
    double elapsed;
    int width;
    std::string line;
  };
  const Case cases[] = {
      // Half done in 10 s: 10 s left. The bar takes what the width leaves.
      {500, 1000, 10.0, 60,
       "importance 2/3 [###########...........]  50%  0:10 left"},
      {1, 4, 1.0, 48, "importance 2/3 [##........]  25%  0:03 left"},
      {1, 100, 3600.0, 80,
       "importance 2/3 [" + std::string(42, '.') + "]   1%  99:00:00 left"},
      {999, 1000, 5e3, 70,
       "importance 2/3 [###############################.]  99%  0:05 left"},
      // No estimate at the start, nor at the end, but the room for it: the
      // bar keeps its length.
      {0, 1000, 0.0, 60, "importance 2/3 [......................]   0%"},
      {1000, 1000, 9.0, 60, "importance 2/3 [######################] 100%"},
      // A narrow terminal loses the bar, then the estimate, then the end.
      {500, 1000, 10.0, 47, "importance 2/3  50%  0:10 left"},
      {0, 1000, 0.0, 47, "importance 2/3   0%"},
      {500, 1000, 10.0, 31, "importance 2/3  50%  0:10 left"},
      {500, 1000, 10.0, 30, "importance 2/3  50%"},
      {500, 1000, 10.0, 20, "importance 2/3  50%"},
      {500, 1000, 10.0, 8, "importa"},
      {500, 1000, 10.0, 1, ""},
      {500, 1000, 10.0, 0, ""},
  };
  for (const Case& c : cases) {
    const std::string line =
        ProgressLine("importance 2/3", c.done, c.total, c.elapsed, c.width);
    EXPECT_EQ(line, c.line) << "width " << c.width;
    EXPECT_LT(static_cast<int>(line.size()), std::max(c.width, 1));
  }
}

TEST(ElapsedAtPhasePace, TakesThePaceOfThePhaseUnderWay) {
  struct Case {
    std::int64_t done;
    double elapsed;
    std::int64_t phaseDone;
    double phaseElapsed;
    double paced;
  };
  const Case cases[] = {
      // A cheap first phase (1000 in 1 s), then 100 in 2 s: 1100 at the
      // new pace take 22 s, so that the time left goes at it.
      {1100, 3.0, 100, 2.0, 22.0},
      // Within its first half second, or before a history of it is done,
      // the whole run's pace.
      {1100, 1.4, 100, 0.4, 1.4},
      {1000, 3.0, 0, 2.0, 3.0},
      // The first phase is the whole run so far.
      {500, 10.0, 500, 10.0, 10.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(
        ElapsedAtPhasePace(c.done, c.elapsed, c.phaseDone, c.phaseElapsed),
        c.paced)
        << c.done << " done, " << c.phaseDone << " in the phase";
  }
  // Through ProgressLine: 1100 of 5100 done, 4000 left at 0.02 s each.
  EXPECT_EQ(ProgressLine("generated 4/4, learning 1/3", 1100, 5100,
                         ElapsedAtPhasePace(1100, 3.0, 100, 2.0), 80),
            "generated 4/4, learning 1/3 [######" + std::string(23, '.') +
                "]  21%  1:20 left");
}

TEST(ProgressBar, NamesEachPhaseOfOneRun) {
  std::ostringstream out;
  ProgressBar bar(out, true, [] { return 60; });
  bar.Begin("analog 1/2", 200);
  bar.Update(100);
  bar.Phase("importance 2/2");
  bar.Phase("importance 2/2");  // no change
  bar.Update(150);
  bar.Clear();
  const std::string text = out.str();
  // 0% and 50% of analog, then 75% of the whole run under the new name.
  EXPECT_NE(text.find("\ranalog 1/2     [..........."), std::string::npos)
      << text;
  EXPECT_NE(text.find("\rimportance 2/2 [################......]  75%"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("importance 2/2 [#####...."), std::string::npos)
      << "the phase starts afresh";
}

TEST(ProgressBar, RedrawsInPlaceWithinTheWidthAndWipesItself) {
  std::ostringstream out;
  int width = 50;
  ProgressBar bar(out, true, [&width] { return width; });
  bar.Begin("analog", 100);
  bar.Update(50);
  width = 30;  // the terminal narrows
  bar.Update(60);
  bar.Clear();
  const std::string text = out.str();
  // Each draw starts at the line's start and none reaches the last column.
  std::vector<std::string> draws;
  for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos;) {
    const std::size_t next = text.find('\r', at + 1);
    draws.push_back(text.substr(at + 1, next - at - 1));
    at = next;
  }
  ASSERT_EQ(draws.size(), 5u) << text;  // 0%, 50%, 60%, blanks, end
  EXPECT_EQ(draws[0], "analog         [............]   0%");
  EXPECT_NE(draws[1].find("analog"), std::string::npos);
  EXPECT_NE(draws[1].find(" 50%"), std::string::npos);
  EXPECT_LE(draws[2].size(), 29u) << draws[2];
  EXPECT_EQ(draws[3], std::string(29, ' '));
  EXPECT_EQ(draws[4], "");
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(ProgressBar, WritesNothingWhenNotEnabled) {
  std::ostringstream out;
  ProgressBar bar(out, false, [] { return 80; });
  bar.Begin("analog", 10);
  bar.Update(5);
  bar.Clear();
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace qnexample
