#include "QnWeightWindowAlgorithm.hh"

#include <CLHEP/Random/Random.h>

#include <limits>

#include "QnException.hh"

namespace {

// An engine exists before the first draw.
[[maybe_unused]] const int gRandomInstance = CLHEP::HepRandom::createInstance();

constexpr int kMaxCount = std::numeric_limits<int>::max();

// A survival probability outside (0, 1], NaN included: the particle survives
// for certain and keeps its weight, which init_w / p' would lower (p' > 1) or
// zero (p' infinite); the draw is made all the same. Out of line, so that
// the roulette's own path carries no more than the test.
[[gnu::cold, gnu::noinline]] QnNsplit_Weight SureSurvivor(double init_w) {
  CLHEP::HepRandom::getTheEngine()->flat();
  return {1, init_w};
}

}  // namespace

QnWeightWindowAlgorithm::QnWeightWindowAlgorithm(double upperFactor,
                                                 double survivalFactor,
                                                 int rouletteLimit)
    : fUpperFactor(upperFactor),
      fSurvivalFactor(survivalFactor),
      fRouletteLimit(rouletteLimit) {
  // NaN is no positive number either.
  if (!(fUpperFactor > 0.)) {
    Error(
        "QnWeightWindowAlgorithm() - upper factor must be a positive number.");
  }
  if (!(fSurvivalFactor > 0.)) {
    Error(
        "QnWeightWindowAlgorithm() - survival factor must be a positive "
        "number.");
  }
  if (fRouletteLimit < 1) {
    Error("QnWeightWindowAlgorithm() - roulette limit must be at least 1.");
  }
}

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
  if (!(survival > 0.0 && survival <= 1.0)) return SureSurvivor(init_w);
  // Both outcomes are ready before the draw and the draw selects one: a
  // branch on a deviate cannot be predicted, and a mispredicted one costs
  // about half a draw.
  const double weights[2] = {0.0, init_w / survival};
  const bool survives = survival > CLHEP::HepRandom::getTheEngine()->flat();
  return {survives ? 1 : 0, weights[survives]};
}

void QnWeightWindowAlgorithm::Error(const QnString& message) const {
  QnException("QnWeightWindowAlgorithm::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}
