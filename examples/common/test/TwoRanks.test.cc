// The ranks of a run under mpirun -np 2 (test/two-ranks.sh starts it): a
// step that fails on either rank, or on both, or inside a Together of its
// own, ends on every rank, rank 0 naming the failing ranks; bytes go to
// rank 0 and back. Both ranks run every test in the same order.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ranks.hh"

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
