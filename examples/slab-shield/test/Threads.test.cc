// The histories play in batches on any number of threads; the sums are
// added in batch order, so every result but the times is the same, bit for
// bit, for every number of threads.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Run.hh"

namespace slabshield {

namespace {

// Every sum and estimate of a result, bit for bit, in hexadecimal: the
// times left out.
std::string Bits(const MethodResult& r) {
  std::ostringstream out;
  out << std::hexfloat;
  const auto estimate = [&out](const char* what, const Estimate& e) {
    out << what << ' ' << e.mean << ' ' << e.sigma << '\n';
  };
  out << r.histories << ' ' << r.transmittingHistories << ' ' << r.games << ' '
      << r.cappedDecisions << ' ' << r.refusedDecisions << ' '
      << r.historiesAtBudget << ' ' << r.trackedPerHistory << '\n';
  estimate("transmission", r.transmission);
  estimate("reflection", r.reflection);
  estimate("absorption", r.absorption);
  for (const Estimate& boundary : r.forward) estimate("forward", boundary);
  out << "balance " << r.balance << "decisions " << r.decisions;
  for (double w : r.lowerWeights) out << w << ' ';
  out << '\n' << r.biasingFile;
  for (const LearningRun& run : r.learning) {
    out << "learning " << run.histories << ' ' << run.byScores << ' '
        << run.layersScored << '\n';
  }
  return out.str();
}

class EveryMethodOnThreads : public ::testing::TestWithParam<Method> {};

TEST_P(EveryMethodOnThreads, GivesTheSameBitsForEveryThreadCount) {
  const Problem problem{Model::kSlab3d, 4.0, 4, 0.7};
  BiasingParameters parameters;
  parameters.importanceRatio = 2.0;
  // Learning runs of more than one batch, the last of them short.
  parameters.learnIterations = 3;
  parameters.learnHistories = 5500;
  // Three batches, the last of them short.
  constexpr std::int64_t kHistories = 2500;
  const std::string one =
      Bits(RunMethod(problem, parameters, GetParam(), kHistories, 11, {}, {},
                     {}, Spread{1, nullptr}));
  for (int threads : {1, 3, 8}) {
    for (bool shared : {false, true}) {
      EXPECT_EQ(Bits(RunMethod(problem, parameters, GetParam(), kHistories, 11,
                               {}, {}, {}, Spread{threads, nullptr, shared})),
                one)
          << threads << " threads, " << (shared ? "shared tables" : "stores");
    }
  }
  // Another seed gives other bits.
  EXPECT_NE(Bits(RunMethod(problem, parameters, GetParam(), kHistories, 12, {},
                           {}, {}, Spread{3, nullptr})),
            one);
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethodOnThreads,
                         ::testing::Values(Method::kAnalog, Method::kImportance,
                                           Method::kWeightWindow,
                                           Method::kGenerated),
                         [](const ::testing::TestParamInfo<Method>& param) {
                           std::string name = MethodName(param.param);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace

}  // namespace slabshield
