/*
 * Checks a process-wide CLHEP engine that passes each call on to the engine set for the calling
 * thread. It is in place while a QnThreadEngines object lives, and SetThreadEngine picks the
 * target of the current thread alone. Tests that draw therefore create that object before the
 * first draw and use ThreadEngineScope to set and clear a thread's engine. Forwarded results are
 * compared with scripted values or with a QnHistoryEngine of equal seeds used directly. A thread
 * that has no engine must get a report and a fixed answer, without touching another thread's
 * stream.
 */
#include "QnThreadEngines.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "QnHistoryEngine.hh"
#include "QnImportanceAlgorithm.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::RecordingReporter;
using qntest::Report;
using qntest::ScriptedEngine;

namespace {

// The thread's index, 0 to 7, also serves as its history number in the last two tests.
constexpr int kThreads = 8;

// The report expected from a call without an engine; the description starts with the call, as in
// "flat() - no engine is set for this thread".
Report NoEngine(const std::string& call) {
  return {"QnThreadEngines::Error()", "GeomBias0002", QnFatalError,
          call +
              " - no engine is set for this thread: call "
              "QnThreadEngines::SetThreadEngine on it first. Nothing is "
              "drawn."};
}

// Asks CLHEP again at each use, because the installed engine changes as QnThreadEngines objects
// come and go.
CLHEP::HepRandomEngine& TheEngine() {
  return *CLHEP::HepRandom::getTheEngine();
}

// Clears the calling thread's engine at the end of a test.
struct ThreadEngineScope {
  explicit ThreadEngineScope(CLHEP::HepRandomEngine* engine) {
    QnThreadEngines::SetThreadEngine(engine);
  }
  // Sets null rather than an earlier engine, so scopes on one thread do not nest. It must end on
  // the thread that made it, and is declared after its engine so that it goes first and leaves no
  // pointer to a destroyed engine.
  ~ThreadEngineScope() { QnThreadEngines::SetThreadEngine(nullptr); }
};

TEST(QnThreadEngines, InstallsItsEngineAndPutsThePreviousBack) {
  CLHEP::MTwistEngine previous(5);
  qntest::EngineScope outer(previous);
  {
    const QnThreadEngines engines;
    EXPECT_NE(CLHEP::HepRandom::getTheEngine(), &previous);
    {
      // The end of the inner object must not bring the previous engine back while the outer one
      // still lives; only the end of the outer one does.
      const QnThreadEngines inner;
      EXPECT_NE(CLHEP::HepRandom::getTheEngine(), &previous);
    }
    EXPECT_NE(CLHEP::HepRandom::getTheEngine(), &previous);
  }
  EXPECT_EQ(CLHEP::HepRandom::getTheEngine(), &previous);
}

TEST(QnThreadEngines, DrawsReachTheThreadsEngine) {
  const QnThreadEngines engines;
  // Used up in order by three ways of drawing: flat() takes 0.25, flatArray() 0.5 and 0.75, the
  // conversion to double 0.125. Four draws in all show that no call takes more than it returns.
  ScriptedEngine scripted{0.25, 0.5, 0.75, 0.125};
  const ThreadEngineScope scope(&scripted);
  EXPECT_EQ(QnThreadEngines::GetThreadEngine(), &scripted);
  EXPECT_EQ(TheEngine().flat(), 0.25);
  double two[2] = {0., 0.};
  TheEngine().flatArray(2, two);
  EXPECT_EQ(two[0], 0.5);
  EXPECT_EQ(two[1], 0.75);
  EXPECT_EQ(static_cast<double>(TheEngine()), 0.125);
  EXPECT_EQ(scripted.Draws(), 4u);
}

TEST(QnThreadEngines, EveryCallReachesTheThreadsEngine) {
  const QnThreadEngines engines;
  QnHistoryEngine mine(11, 12);
  // Same seeds as mine but never reached through the process-wide engine, so it gives the expected
  // states and draws.
  QnHistoryEngine twin(11, 12);
  const ThreadEngineScope scope(&mine);
  EXPECT_EQ(TheEngine().name(), "QnHistoryEngine");
  EXPECT_EQ(TheEngine().put(), mine.put());
  std::ostringstream text;
  TheEngine().put(text);
  // Written before any draw and kept, as the end of the test restores this state.
  std::ostringstream expected;
  mine.put(expected);
  EXPECT_EQ(text.str(), expected.str());
  TheEngine().setSeed(3, 0);
  EXPECT_EQ(mine.GetSeed(), 3u);
  // 11 and 12 are the seeds both engines were built with, so this undoes the setSeed above and the
  // next draw is the twin's first.
  const long seeds[] = {11, 12, 0};
  TheEngine().setSeeds(seeds, -1);
  EXPECT_EQ(TheEngine().flat(), twin.flat());
  EXPECT_TRUE(TheEngine().get(twin.put()));
  EXPECT_EQ(mine.put(), twin.put());
  EXPECT_EQ(TheEngine().flat(), twin.flat());
  // Back to the state written before the first draw.
  std::istringstream in(expected.str());
  TheEngine().get(in);
  EXPECT_TRUE(in);
  EXPECT_EQ(mine.put(), QnHistoryEngine(11, 12).put());
}

// A thread's history engine is drawn from by a direct path, other engines
// through their virtual functions: each change of engine, to or from a
// history engine or to none, takes effect at the next draw.
TEST(QnThreadEngines, EachNewEngineOfTheThreadTakesTheDraws) {
  const QnThreadEngines engines;
  QnHistoryEngine history(5, 6);
  // Drawn from only where the history engine should be, so both stand at the same place in the
  // stream throughout.
  QnHistoryEngine twin(5, 6);
  ScriptedEngine scripted{0.25, 0.75};
  const ThreadEngineScope scope(&history);
  EXPECT_EQ(TheEngine().flat(), twin.flat());
  QnThreadEngines::SetThreadEngine(&scripted);
  EXPECT_EQ(TheEngine().flat(), 0.25);
  // The history engine goes on with its second deviate: the switch to the scripted engine and back
  // neither restarts nor advances it.
  QnThreadEngines::SetThreadEngine(&history);
  double two[2] = {0., 0.};
  TheEngine().flatArray(2, two);
  EXPECT_EQ(two[0], twin.flat());
  EXPECT_EQ(two[1], twin.flat());
  QnThreadEngines::SetThreadEngine(&scripted);
  TheEngine().flatArray(1, two);
  EXPECT_EQ(two[0], 0.75);
  EXPECT_EQ(scripted.Draws(), 2u);

  QnThreadEngines::SetThreadEngine(&history);
  // With no draw between the two calls, a direct path left pointing at the history engine would
  // show here. The draw must give 0.5 and a report instead, and both engines must still stand at
  // three draws.
  QnThreadEngines::SetThreadEngine(nullptr);
  RecordingReporter reporter;
  EXPECT_EQ(TheEngine().flat(), 0.5);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{NoEngine("flat()")});
  EXPECT_EQ(history.put(), twin.put());
}

// A thread without an engine gets a report at each call and draws from no
// stream: the engine of the thread that set one is not touched.
TEST(QnThreadEngines, AThreadWithoutEngineIsReportedAndDrawsNothing) {
  const QnThreadEngines engines;
  ScriptedEngine other{0.375};
  std::vector<Report> reports;
  std::vector<double> draws;
  // The two promises fix the order: the owner sets its engine, the orphan runs from start to end,
  // then the owner draws and clears. Otherwise the orphan might run while no thread has an engine,
  // and the test would prove nothing about keeping threads apart.
  std::promise<void> set;
  std::promise<void> done;
  double ownerDraw = 0.;
  // Sets an engine and keeps it set while the other thread draws.
  std::thread owner([&] {
    const ThreadEngineScope scope(&other);
    set.set_value();
    done.get_future().wait();
    // Still the first scripted value, 0.375, if the orphan took none.
    ownerDraw = TheEngine().flat();
  });
  set.get_future().wait();
  std::thread orphan([&] {
    RecordingReporter reporter;
    EXPECT_EQ(QnThreadEngines::GetThreadEngine(), nullptr);
    draws.push_back(TheEngine().flat());
    double two[2] = {0., 0.};
    TheEngine().flatArray(2, two);
    draws.push_back(two[0]);
    draws.push_back(two[1]);
    TheEngine().setSeed(1, 0);
    // Each call fails in its own way: an empty state, a stream in a failed state, or false from
    // get().
    EXPECT_TRUE(TheEngine().put().empty());
    std::ostringstream text;
    TheEngine().put(text);
    EXPECT_TRUE(text.fail());
    EXPECT_FALSE(TheEngine().get(std::vector<unsigned long>{}));
    // Answers without a report, so name() is absent from the six reports expected below.
    EXPECT_EQ(TheEngine().name(), "QnThreadEngines");
    reports = reporter.Reports();
  });
  // Joined before the owner is released, and before this thread reads draws and reports, which the
  // orphan fills without a lock.
  orphan.join();
  done.set_value();
  owner.join();
  EXPECT_EQ(ownerDraw, 0.375);
  EXPECT_EQ(other.Draws(), 1u);
  EXPECT_EQ(draws, (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_EQ(reports,
            (std::vector<Report>{NoEngine("flat()"), NoEngine("flatArray()"),
                                 NoEngine("setSeed()"), NoEngine("put()"),
                                 NoEngine("put()"), NoEngine("get()")}));
}

// Eight threads, each with the stream of its own history, draw through the
// process-wide engine at once; each gets exactly its own stream.
TEST(QnThreadEngines, ThreadsDrawTheirOwnStreamsAtOnce) {
  constexpr int kDraws = 20000;
  constexpr std::uint64_t kSeed = 424242;
  const QnThreadEngines engines;
  // Sized before the threads start, so each writes only to its own element and needs no lock.
  std::vector<std::vector<double>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value, since the loop changes t while the thread may still be
    // starting.
    threads.emplace_back([&drawn, t] {
      QnHistoryEngine engine(kSeed, static_cast<std::uint64_t>(t));
      const ThreadEngineScope scope(&engine);
      drawn[t].reserve(kDraws);
      for (int i = 0; i < kDraws; ++i) drawn[t].push_back(TheEngine().flat());
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    QnHistoryEngine alone(kSeed, static_cast<std::uint64_t>(t));
    std::vector<double> expected(kDraws);
    // Filled in one call, while the threads drew one by one; both must give the same stream.
    alone.flatArray(kDraws, expected.data());
    EXPECT_EQ(drawn[t], expected) << "thread " << t;
  }
}

// The library's own draws reach the thread's stream: each thread's
// decisions are those of its history played alone.
TEST(QnThreadEngines, LibraryDecisionsFollowEachThreadsStream) {
  constexpr int kDecisions = 5000;
  constexpr std::uint64_t kSeed = 7;
  const auto play = [](std::uint64_t history) {
    // A new engine at each call starts the history from its beginning, so a result depends on the
    // history number alone and not on the thread or on earlier calls.
    QnHistoryEngine engine(kSeed, history);
    const ThreadEngineScope scope(&engine);
    const QnImportanceAlgorithm algorithm;
    std::vector<int> splits;
    splits.reserve(kDecisions);
    for (int i = 0; i < kDecisions; ++i) {
      splits.push_back(algorithm.Calculate(1., 2.5, 1.).fN);
    }
    return splits;
  };
  // Must be in place before the first call of play and until the last, as the algorithm is handed
  // no engine of its own.
  const QnThreadEngines engines;
  std::vector<std::vector<int>> threaded(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(
        [&, t] { threaded[t] = play(static_cast<std::uint64_t>(t)); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    // Replayed one after another on the main thread, whose engine play sets and clears each time.
    EXPECT_EQ(threaded[t], play(static_cast<std::uint64_t>(t)))
        << "thread " << t;
  }
}

}  // namespace
