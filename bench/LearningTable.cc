// qn-learning-table: the slab example's generated method, learning from an
// analog start with the defaults, against the hand-set weight windows, by
// figure of merit per CPU second and per particle tracked, the learning
// counted. A table of runs, not a timed test: the figures vary with the
// machine and its load. Usage: qn-learning-table [histories [seeds]].

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "JsonReport.hh"
#include "Problem.hh"
#include "Reference.hh"
#include "Run.hh"

namespace {

using slabshield::MethodResult;

// One row of the table. The thickness also sets the number of layers, cut to a whole number, so
// that 15 gives 15 layers.
struct Case {
  slabshield::Model model;
  double thickness;
  double scatter;
};

// The median of a few figures, and their range.
std::string Spread(std::vector<double> values) {
  // The vector is the function's own copy, so sorting leaves the caller's order alone. It needs at
  // least one value; once sorted, the range is its two ends.
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // Three values give values[1]; four give the mean of values[1] and values[2].
  const double median =
      n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
  char text[64];
  if (n == 1) {
    std::snprintf(text, sizeof text, "**%.2f**", median);
  } else {
    std::snprintf(text, sizeof text, "**%.2f** (%.2f–%.2f)", median,
                  values.front(), values.back());
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t histories = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const int seeds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::vector<Case> cases = {
      {slabshield::Model::kRod, 15, 0.5},
      {slabshield::Model::kRod, 30, 0.5},
      {slabshield::Model::kRod, 60, 0.5},
      {slabshield::Model::kRod, 100, 0.5},
      {slabshield::Model::kRod, 200, 0.5},
      {slabshield::Model::kRod, 20, 0.9},
      {slabshield::Model::kSlab3d, 15, 0.5},
      {slabshield::Model::kSlab3d, 60, 0.5},
  };
  std::printf(
      "%lld histories per production run, seeds 1 to %d; ratios are "
      "generated (learning counted) over hand-set: median (range)\n\n"
      "| model | L | c | largest \\|dev\\|/σ of T: hand-set, generated | "
      "learning, seed 1: iterations, histories, layers windowed, stop | "
      "FOM ratio by CPU | FOM ratio by particles tracked |\n"
      "|---|---:|---:|---|---|---|---|\n",
      static_cast<long long>(histories), seeds);
  for (const Case& c : cases) {
    slabshield::Problem problem;
    problem.model = c.model;
    problem.thickness = c.thickness;
    problem.layers = static_cast<int>(c.thickness);
    problem.scatter = c.scatter;
    slabshield::BiasingParameters parameters;
    // The ratio is derived from the problem, so every field of the problem has to be set before
    // this.
    parameters.importanceRatio = slabshield::DefaultImportanceRatio(problem);
    const auto reference = slabshield::ReferenceAnswer(problem);
    // Without a reference answer each deviation is NaN. std::max with the running value as its
    // first argument then keeps that value, so the column stays at 0.00.
    const double exact = reference ? reference->transmission : NAN;

    double handDeviation = 0;
    double learntDeviation = 0;
    std::vector<double> byCpu;
    std::vector<double> byTracked;
    std::string learning;
    for (int seed = 1; seed <= seeds; ++seed) {
      const auto s = static_cast<std::uint32_t>(seed);
      // Both methods get the same problem, parameters, histories and seed, so each pair of runs
      // differs in the method alone.
      const MethodResult hand = slabshield::RunMethod(
          problem, parameters, slabshield::Method::kWeightWindow, histories, s);
      const MethodResult learnt = slabshield::RunMethod(
          problem, parameters, slabshield::Method::kGenerated, histories, s);
      const auto deviation = [&](const MethodResult& r) {
        return std::abs(r.transmission.mean - exact) / r.transmission.sigma;
      };
      // The result holds a mean per history; times the histories it is the total number of
      // particles tracked in the production run.
      const auto tracked = [&](const MethodResult& r) {
        return r.trackedPerHistory * static_cast<double>(r.histories);
      };
      // The learning runs come on top of the production run, so their particles are summed here
      // and charged to the generated method below.
      double learningTracked = 0;
      for (const auto& run : learnt.learning) {
        learningTracked += static_cast<double>(run.tracked);
      }
      handDeviation = std::max(handDeviation, deviation(hand));
      learntDeviation = std::max(learntDeviation, deviation(learnt));
      // The figure of merit is 1 / (R^2 * cost), with R the relative error. The ratio of generated
      // to hand-set is therefore the hand-set R^2 * cost over the generated one, and above 1 the
      // generated method wins. With equal errors, 10 s by hand against 4 s plus 1 s of learning
      // gives 2.
      const double r2hand = std::pow(hand.transmission.RelativeError(), 2);
      const double r2learnt = std::pow(learnt.transmission.RelativeError(), 2);
      byCpu.push_back(
          (r2hand * hand.cpuSeconds) /
          (r2learnt * (learnt.cpuSeconds + learnt.LearningCpuSeconds())));
      // The same ratio with particles tracked as the cost, which does not depend on the load of
      // the machine.
      byTracked.push_back((r2hand * tracked(hand)) /
                          (r2learnt * (tracked(learnt) + learningTracked)));
      // One run's learning is enough to describe the case; the column heading names seed 1.
      if (seed == 1) {
        char text[128];
        std::snprintf(text, sizeof text, "%zu, %lld, %d of %d, %s",
                      learnt.learning.size(),
                      static_cast<long long>(learnt.LearningHistories()),
                      problem.layers - learnt.reach.layersWithoutWindow,
                      problem.layers, slabshield::StopName(learnt.reach.stop));
        learning = text;
      }
    }
    std::printf("| %s | %g | %g | %.2f, %.2f | %s | %s | %s |\n",
                slabshield::ModelName(c.model), c.thickness, c.scatter,
                handDeviation, learntDeviation, learning.c_str(),
                Spread(byCpu).c_str(), Spread(byTracked).c_str());
    // Shows each row as soon as its case is done, also when the output goes to a file or a pipe.
    std::fflush(stdout);
  }
  return 0;
}
