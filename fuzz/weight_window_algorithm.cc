// Runs QnWeightWindowAlgorithm::Calculate with decoded factors, weights and
// lower bounds, with deviates from the input, and checks each answer and its
// draws against the rules of the window game. The algorithm reports nothing.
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

Decision Decide(const Factors& f, double weight, double lower) {
  const double upper = lower * f.upper;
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
      const int n = copies >= INT_MAX ? INT_MAX : static_cast<int>(copies);
      return {n, weight / n};
    }
    case Decision::kRoulette: {
      const double p = weight / (f.survival * lower);
      const double floor = 1.0 / f.limit;
      const double survival = floor > p ? floor : p;
      if (u < survival) return {1, weight / survival};
      return {0, 0.0};
    }
  }
  return {0, 0.0};
}

Factors DecodeFactors(FuzzInput& input) {
  Factors f;
  f.upper = input.Double();
  f.survival = input.Double();
  f.limit = input.Int();
  return f;
}

std::string Call(const Factors& f, double weight, double lower) {
  return "QnWeightWindowAlgorithm(" + Printed(f.upper) + ", " +
         Printed(f.survival) + ", " + std::to_string(f.limit) + ").Calculate(" +
         Printed(weight) + ", " + Printed(lower) + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  qnfuzz::FuzzEngine& engine = qnfuzz::InstalledFuzzEngine();
  engine.Feed(&input);
  const qntest::RecordingReporter reporter;

  Factors factors = DecodeFactors(input);
  auto algorithm = std::make_unique<QnWeightWindowAlgorithm>(
      factors.upper, factors.survival, factors.limit);
  while (!input.Empty()) {
    if ((input.Byte() & 7) == 7) {
      factors = DecodeFactors(input);
      algorithm = std::make_unique<QnWeightWindowAlgorithm>(
          factors.upper, factors.survival, factors.limit);
      continue;
    }
    const double weight = input.Double();
    const double lower = input.Double();
    const auto what = [&] { return Call(factors, weight, lower); };
    const Decision d = Decide(factors, weight, lower);

    engine.ResetDraws();
    const QnVWeightWindowAlgorithm& base = *algorithm;
    const QnNsplit_Weight found = base.Calculate(weight, lower);

    qnfuzz::ExpectDraws(engine.Draws(), d == Decision::kRoulette ? 1 : 0, what);
    qnfuzz::ExpectAnswer(
        found, Answer(factors, d, weight, lower, engine.LastDeviate()), what);
  }
  qnfuzz::ExpectReports(
      reporter, {}, [] { return std::string("the weight-window algorithm"); });
  engine.Feed(nullptr);
  return 0;
}
