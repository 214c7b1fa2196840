#include "QnWeightWindowAlgorithm.hh"

#include <CLHEP/Random/Random.h>

#include <limits>

namespace {

// An engine exists before the first draw.
[[maybe_unused]] const int gRandomInstance = CLHEP::HepRandom::createInstance();

constexpr int kMaxCount = std::numeric_limits<int>::max();

}  // namespace

QnWeightWindowAlgorithm::QnWeightWindowAlgorithm(double upperFactor,
                                                 double survivalFactor,
                                                 int rouletteLimit)
    : fUpperFactor(upperFactor),
      fSurvivalFactor(survivalFactor),
      fRouletteLimit(rouletteLimit) {}

QnWeightWindowAlgorithm::~QnWeightWindowAlgorithm() = default;

QnNsplit_Weight QnWeightWindowAlgorithm::Calculate(double init_w,
                                                   double lowerWeight) const {
  const double upperWeight = lowerWeight * fUpperFactor;
  // Zero, negative or NaN: no window to keep.
  if (!(upperWeight > 0.)) return {1, init_w};

  if (init_w > upperWeight) {
    // r > 1 here, possibly infinite; the count is r rounded up.
    const double r = init_w / upperWeight;
    if (!(r < kMaxCount)) return {kMaxCount, init_w / kMaxCount};
    int n = static_cast<int>(r);
    if (static_cast<double>(n) != r) ++n;
    return {n, init_w / n};
  }
  if (!(lowerWeight > init_w)) return {1, init_w};

  const double p = init_w / (fSurvivalFactor * lowerWeight);
  const double q = 1.0 / fRouletteLimit;
  const double survival = q > p ? q : p;
  // Both outcomes are ready before the draw and the draw selects one: a
  // branch on a deviate cannot be predicted, and a mispredicted one costs
  // about half a draw.
  const double weights[2] = {0.0, init_w / survival};
  const bool survives = survival > CLHEP::HepRandom::getTheEngine()->flat();
  return {survives ? 1 : 0, weights[survives]};
}
