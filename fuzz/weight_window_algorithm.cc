// Runs QnWeightWindowAlgorithm::Calculate with decoded factors, weights and
// lower bounds, with deviates from the input, and checks each answer and its
// draws against the rules of the window game. The constructor reports the
// senseless factors; Calculate reports nothing.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QnNsplit_Weight.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "support/Check.hh"
#include "support/FuzzEngine.hh"
#include "support/FuzzInput.hh"
#include "support/RecordingReporter.hh"

using qnfuzz::FuzzInput;
using qnfuzz::Printed;
using qntest::Report;

namespace {

struct Factors {
  double upper;
  double survival;
  int limit;
};

enum class Decision {
  kNoWindow,  // upper bound not positive: {1, w}
  kSplit,     // ceil(w / U) copies, at most INT_MAX
  kPass,      // inside the window, or a NaN comparison: {1, w}
  kRoulette,  // below the window: one draw
};

// The split test comes before the roulette test, so with an upper factor below 1 a weight between
// the two bounds splits: factor 0.5 and lower 4 give an upper bound of 2, and weight 3 is split.
Decision Decide(const Factors& f, double weight, double lower) {
  const double upper = lower * f.upper;
  // Written as a negation so that a NaN bound, such as lower 0 times an infinite factor, also
  // means no window.
  if (!(upper > 0)) return Decision::kNoWindow;
  if (weight > upper) return Decision::kSplit;
  if (weight < lower) return Decision::kRoulette;
  return Decision::kPass;
}

QnNsplit_Weight Answer(const Factors& f, Decision d, double weight,
                       double lower, double u) {
  switch (d) {
    case Decision::kNoWindow:
    case Decision::kPass:
      return {1, weight};
    case Decision::kSplit: {
      const double copies = std::ceil(weight / (lower * f.upper));
      // Clamped before the cast, because converting a double beyond int's range is undefined; an
      // infinite quotient ends here too. With weight 25 and upper bound 10, 2.5 rounds up to 3
      // copies of weight 25/3.
      const int n = copies >= INT_MAX ? INT_MAX : static_cast<int>(copies);
      return {n, weight / n};
    }
    case Decision::kRoulette: {
      // Weight 1, lower 2 and survival factor 3 give p = 1/6; a limit of 5 raises the chance to
      // 0.2, and a survivor carries 1 / 0.2 = 5, which keeps the expected weight at 1.
      const double p = weight / (f.survival * lower);
      const double floor = 1.0 / f.limit;
      // A NaN p fails the comparison and is itself selected, so the range check below turns it
      // into 1.
      double survival = floor > p ? floor : p;
      // Outside (0, 1], NaN included: a sure survivor with its own weight.
      if (!(survival > 0 && survival <= 1)) survival = 1;
      if (u < survival) return {1, weight / survival};
      return {0, 0.0};
    }
  }
  return {0, 0.0};
}

// The constructor's reports, in argument order.
std::vector<Report> FactorReports(const Factors& f) {
  const auto error = [](const char* what) {
    return Report{"QnWeightWindowAlgorithm::Error()", "GeomBias0002",
                  QnFatalError,
                  std::string("QnWeightWindowAlgorithm() - ") + what};
  };
  std::vector<Report> reports;
  // Negated so that NaN is reported as well as zero and negative factors.
  if (!(f.upper > 0)) {
    reports.push_back(error("upper factor must be a positive number."));
  }
  if (!(f.survival > 0)) {
    reports.push_back(error("survival factor must be a positive number."));
  }
  if (f.limit < 1)
    reports.push_back(error("roulette limit must be at least 1."));
  return reports;
}

Factors DecodeFactors(FuzzInput& input) {
  // Separate statements fix the order in which the input is read; function arguments would leave
  // it unspecified.
  Factors f;
  f.upper = input.Double();
  f.survival = input.Double();
  f.limit = input.Int();
  return f;
}

std::string Construction(const Factors& f) {
  return "QnWeightWindowAlgorithm(" + Printed(f.upper) + ", " +
         Printed(f.survival) + ", " + std::to_string(f.limit) + ")";
}

std::string Call(const Factors& f, double weight, double lower) {
  return Construction(f) + ".Calculate(" + Printed(weight) + ", " +
         Printed(lower) + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  qntest::ScriptedEngine& engine = qnfuzz::InstalledFuzzEngine();
  // Deviates come from the same input as the arguments, so a roulette draw reads on after weight
  // and lower.
  engine.Feed([&input] { return input.Deviate(); });
  qntest::RecordingReporter reporter;

  Factors factors;
  std::unique_ptr<QnWeightWindowAlgorithm> algorithm;
  const auto build = [&] {
    factors = DecodeFactors(input);
    reporter.Clear();
    algorithm = std::make_unique<QnWeightWindowAlgorithm>(
        factors.upper, factors.survival, factors.limit);
    qnfuzz::ExpectReports(reporter, FactorReports(factors),
                          [&] { return Construction(factors); });
    // Discards the constructor's reports, as the final check expects none.
    reporter.Clear();
  };
  build();
  while (!input.Empty()) {
    if ((input.Byte() & 7) == 7) {
      build();
      continue;
    }
    const double weight = input.Double();
    const double lower = input.Double();
    const auto what = [&] { return Call(factors, weight, lower); };
    const Decision d = Decide(factors, weight, lower);

    // Draws are counted per call: one for roulette, none otherwise.
    engine.ResetDraws();
    const QnVWeightWindowAlgorithm& base = *algorithm;
    const QnNsplit_Weight found = base.Calculate(weight, lower);

    qnfuzz::ExpectDraws(engine.Draws(), d == Decision::kRoulette ? 1 : 0, what);
    qnfuzz::ExpectAnswer(
        found, Answer(factors, d, weight, lower, engine.LastDeviate()), what);
  }
  qnfuzz::ExpectReports(
      reporter, {}, [] { return std::string("the weight-window algorithm"); });
  // The deviate source refers to the local input, so it is detached before that goes out of scope.
  engine.Feed(nullptr);
  return 0;
}
