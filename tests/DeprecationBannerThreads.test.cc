// Scorers and scorer stores built from many threads at once print one banner
// per class. The flags are once-per-process state, so this runs in a process
// of its own; the stores come first here, the scorers first in the other
// banner program.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "QnIOS.hh"
#include "support/Banners.hh"
#include "support/CapturedStream.hh"

using qntest::BannerFlushes;
using qntest::BannerText;
using qntest::CapturedStream;

namespace {

constexpr int kThreads = 16;

// Builds one object per thread, all threads released at the same moment.
template <typename Base, typename Build>
std::vector<std::unique_ptr<Base>> BuildAtOnce(Build build) {
  std::vector<std::unique_ptr<Base>> built(kThreads);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      built[i] = build();
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  go.store(true);
  for (std::thread& t : threads) t.join();
  return built;
}

TEST(DeprecationBannerThreadTest, OneBannerPerClassFromManyThreads) {
  {
    const CapturedStream out(Qncout);
    const auto stores = BuildAtOnce<QnVCellScorerStore>(
        [] { return std::make_unique<qntest::EmptyScorerStore>(); });
    EXPECT_EQ(out.Text(), BannerText(qntest::ScorerStoreBannerLines()));
    EXPECT_EQ(out.Flushes(), BannerFlushes(qntest::ScorerStoreBannerLines()));
  }
  {
    const CapturedStream out(Qncout);
    const auto scorers = BuildAtOnce<QnVCellScorer>(
        [] { return std::make_unique<qntest::SilentScorer>(); });
    EXPECT_EQ(out.Text(), BannerText(qntest::ScorerBannerLines()));
    EXPECT_EQ(out.Flushes(), BannerFlushes(qntest::ScorerBannerLines()));
  }
}

}  // namespace
