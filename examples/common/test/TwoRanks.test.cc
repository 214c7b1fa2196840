// The ranks of a run under mpirun -np 2 (test/two-ranks.sh starts it): a
// step that fails on either rank, or on both, or inside a Together of its
// own, ends on every rank, rank 0 naming the failing ranks; bytes go to
// rank 0 and back. Both ranks run every test in the same order.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AddRanksCpuSeconds.hh"
#include "Bytes.hh"
#include "RankBatches.hh"
#include "Ranks.hh"
#include "ShareFromRoot.hh"
#include "SumOverRanks.hh"

namespace {

qnexample::Ranks* gRanks = nullptr;

struct FailureCase {
  const char* name;
  // What the step throws on rank 0 and on rank 1; empty: nothing.
  const char* rank0;
  const char* rank1;
  // The step runs inside the step of an outer Together.
  bool nested;
  const char* atRoot;
};

const FailureCase kFailures[] = {
    {"RankOne", "", "batch 3 failed", false, "rank 1: batch 3 failed"},
    {"RankZero", "no such file", "", false, "rank 0: no such file"},
    {"Both", "a", "b", false, "rank 0: a; rank 1: b"},
    {"RankOneInside", "", "batch 3 failed", true, "rank 1: batch 3 failed"},
    {"BothInside", "a", "b", true, "rank 0: a; rank 1: b"},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, EndsOnEveryRankNamedByRankZero) {
  ASSERT_EQ(gRanks->Size(), 2) << "run under mpirun -np 2";
  const FailureCase& c = GetParam();
  const std::string mine = gRanks->IsRoot() ? c.rank0 : c.rank1;
  const auto step = [&] {
    if (!mine.empty()) throw std::runtime_error(mine);
  };
  std::string caught;
  try {
    if (c.nested) {
      gRanks->Together([&] { gRanks->Together(step); });
    } else {
      gRanks->Together(step);
    }
  } catch (const qnexample::RanksFailure& failure) {
    caught = failure.what();
  }
  EXPECT_EQ(caught, gRanks->IsRoot() ? c.atRoot : "another rank failed");
  // Both go on together afterwards.
  int steps = 0;
  gRanks->Together([&steps] { ++steps; });
  EXPECT_EQ(steps, 1);
}

INSTANTIATE_TEST_SUITE_P(Ranks, Failure, ::testing::ValuesIn(kFailures),
                         [](const auto& tested) { return tested.param.name; });

TEST(Bytes, GoToRankZeroAndBack) {
  ASSERT_EQ(gRanks->Size(), 2) << "run under mpirun -np 2";
  const std::vector<std::string> all = gRanks->Gather(
      gRanks->IsRoot() ? std::string("zero") : std::string("one\0two", 7));
  if (gRanks->IsRoot()) {
    EXPECT_EQ(all,
              (std::vector<std::string>{"zero", std::string("one\0two", 7)}));
  } else {
    EXPECT_TRUE(all.empty());
  }
  EXPECT_EQ(gRanks->Broadcast(gRanks->IsRoot() ? "windows" : "ignored"),
            "windows");
}

// A batch's sums: which it was, and the rank that played it.
struct BatchSums {
  std::int64_t batch = -1;
  int rank = -1;
};

struct DealCase {
  std::int64_t batches;
  int threads;
};

void PrintTo(const DealCase& c, std::ostream* out) {
  *out << c.batches << " batches on " << c.threads << " threads";
}

class Deal : public ::testing::TestWithParam<DealCase> {};

// Batch b is played by rank b mod 2, in exchanges of kExchangeBatches per
// rank; rank 0 merges every batch in batch order, the other rank none.
TEST_P(Deal, EveryBatchReachesRankZeroInBatchOrder) {
  ASSERT_EQ(gRanks->Size(), 2) << "run under mpirun -np 2";
  const DealCase& c = GetParam();
  std::vector<BatchSums> merged;
  std::int64_t done = 0;
  qnexample::PlayRankBatches(
      gRanks, c.batches, c.threads,
      [](std::int64_t batch, int) {
        return BatchSums{batch, gRanks->Rank()};
      },
      [](const BatchSums& sums, qnexample::ByteWriter& out) {
        out.Put(sums.batch);
        out.Put(sums.rank);
      },
      [](qnexample::ByteReader& in) {
        BatchSums sums;
        sums.batch = in.Get<std::int64_t>();
        sums.rank = in.Get<int>();
        return sums;
      },
      [&merged](const BatchSums& sums) { merged.push_back(sums); },
      [&done](std::int64_t batches) {
        EXPECT_GE(batches, done);
        done = batches;
      });
  if (!gRanks->IsRoot()) {
    EXPECT_TRUE(merged.empty());
    EXPECT_EQ(done, 0);
    return;
  }
  ASSERT_EQ(static_cast<std::int64_t>(merged.size()), c.batches);
  for (std::int64_t b = 0; b < c.batches; ++b) {
    EXPECT_EQ(merged[static_cast<std::size_t>(b)].batch, b);
    EXPECT_EQ(merged[static_cast<std::size_t>(b)].rank, b % 2) << b;
  }
  EXPECT_EQ(done, c.batches);
}

// None, fewer than the ranks, one exchange, and two and a part of one.
const DealCase kDeals[] = {{0, 1}, {1, 2}, {32, 1}, {70, 3}};

INSTANTIATE_TEST_SUITE_P(Ranks, Deal, ::testing::ValuesIn(kDeals));

TEST(Deal, AReadThatFailsOnRankZeroEndsEveryRank) {
  ASSERT_EQ(gRanks->Size(), 2) << "run under mpirun -np 2";
  std::string caught;
  try {
    qnexample::PlayRankBatches(
        gRanks, 4, 1, [](std::int64_t batch, int) { return BatchSums{batch}; },
        [](const BatchSums&, qnexample::ByteWriter&) {},
        [](qnexample::ByteReader& in) {
          in.Get<double>();
          return BatchSums{};
        },
        [](const BatchSums&) {}, [](std::int64_t) {});
  } catch (const qnexample::RanksFailure& failure) {
    caught = failure.what();
  }
  EXPECT_EQ(caught, gRanks->IsRoot() ? "rank 0: the sums of a rank end early"
                                     : "another rank failed");
}

TEST(ShareFromRoot, RankZerosBytesReachTheOthers) {
  ASSERT_EQ(gRanks->Size(), 2) << "run under mpirun -np 2";
  std::vector<std::string> read;
  qnexample::ShareFromRoot(
      *gRanks,
      [] {
        if (!gRanks->IsRoot()) throw std::logic_error("written off rank 0");
        return std::string("learnt\0sums", 11);
      },
      [&read](const std::string& bytes) { read.push_back(bytes); });
  if (gRanks->IsRoot()) {
    EXPECT_TRUE(read.empty());
  } else {
    EXPECT_EQ(read,
              (std::vector<std::string>{std::string("learnt\0sums", 11)}));
  }
}

TEST(SumOverRanks, RankZeroGetsTheSumsTheOthersKeepTheirs) {
  ASSERT_EQ(gRanks->Size(), 2) << "run under mpirun -np 2";
  std::vector<double> values = gRanks->IsRoot()
                                   ? std::vector<double>{1.5, 2.0, 0.0}
                                   : std::vector<double>{10.0, 0.25, 3.0};
  qnexample::SumOverRanks(*gRanks, values);
  EXPECT_EQ(values, gRanks->IsRoot() ? (std::vector<double>{11.5, 2.25, 3.0})
                                     : (std::vector<double>{10.0, 0.25, 3.0}));
}

struct LearnedRun {
  double cpuSeconds = 0.0;
};

struct TimedResult {
  double cpuSeconds = 0.0;
  std::vector<LearnedRun> learning;
};

TEST(AddRanksCpuSeconds, RankZeroGetsEveryRanksRunAndLearningSeconds) {
  ASSERT_EQ(gRanks->Size(), 2) << "run under mpirun -np 2";
  TimedResult result = gRanks->IsRoot() ? TimedResult{1.0, {{0.5}, {0.25}}}
                                        : TimedResult{2.0, {{4.0}, {8.0}}};
  qnexample::AddRanksCpuSeconds(*gRanks, result);
  const TimedResult expected = gRanks->IsRoot()
                                   ? TimedResult{3.0, {{4.5}, {8.25}}}
                                   : TimedResult{2.0, {{4.0}, {8.0}}};
  EXPECT_EQ(result.cpuSeconds, expected.cpuSeconds);
  ASSERT_EQ(result.learning.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(result.learning[i].cpuSeconds, expected.learning[i].cpuSeconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qnexample::Ranks ranks(argc, argv);
  gRanks = &ranks;
  // Rank 1's results count in its exit status; rank 0 alone prints them.
  if (!ranks.IsRoot()) {
    delete ::testing::UnitTest::GetInstance()->listeners().Release(
        ::testing::UnitTest::GetInstance()
            ->listeners()
            .default_result_printer());
  }
  return RUN_ALL_TESTS();
}
