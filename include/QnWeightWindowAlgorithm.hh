#ifndef QNWEIGHTWINDOWALGORITHM_HH
#define QNWEIGHTWINDOWALGORITHM_HH

#include "QnVWeightWindowAlgorithm.hh"

// Keeps weights inside the window [lowerWeight, lowerWeight * upperFactor]:
// splits a particle above it, passes one inside it and plays Russian roulette
// with one below it, whose survivor is raised to lowerWeight * survivalFactor
// (at most rouletteLimit times its weight). Checks and reports nothing.
class QnWeightWindowAlgorithm : public QnVWeightWindowAlgorithm {
 public:
  QnWeightWindowAlgorithm(double upperFactor, double survivalFactor,
                          int rouletteLimit);
  ~QnWeightWindowAlgorithm() override;

  // Draws exactly one uniform deviate from the CLHEP engine for a roulette
  // and none otherwise. Where the upper bound is not positive there is no
  // window, and the particle passes as {1, init_w}; a split count beyond the
  // range of int is clamped to INT_MAX.
  QnNsplit_Weight Calculate(double init_w, double lowerWeight) const override;

 private:
  double fUpperFactor;
  double fSurvivalFactor;
  int fRouletteLimit;
};

#endif
