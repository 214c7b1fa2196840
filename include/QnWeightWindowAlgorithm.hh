#ifndef QNWEIGHTWINDOWALGORITHM_HH
#define QNWEIGHTWINDOWALGORITHM_HH

/// \file
/// The split, pass or roulette decision of weight windows.

#include "QnString.hh"
#include "QnVWeightWindowAlgorithm.hh"

/// Keeps weights inside the window [lowerWeight, lowerWeight * upperFactor]:
/// splits a particle above it, passes one inside it and plays Russian roulette
/// with one below it, whose survivor is raised to lowerWeight * survivalFactor
/// (at most rouletteLimit times its weight). No decision loses or makes weight
/// in expectation.
class QnWeightWindowAlgorithm : public QnVWeightWindowAlgorithm {
 public:
  /// Reports, in argument order, an upper or survival factor that is not a
  /// positive number and a roulette limit below 1; keeps the values all the
  /// same.
  QnWeightWindowAlgorithm(double upperFactor, double survivalFactor,
                          int rouletteLimit);
  ~QnWeightWindowAlgorithm() override;

  /// Draws exactly one uniform deviate from the CLHEP engine for a roulette
  /// and none otherwise. Where the upper bound is not positive there is no
  /// window, and the particle passes as {1, init_w}; a split count beyond the
  /// range of int is clamped to INT_MAX. A survival probability outside
  /// (0, 1] is taken as 1: a sure survivor keeps its weight. Reports nothing.
  QnNsplit_Weight Calculate(double init_w, double lowerWeight) const override;

 private:
  void Error(const QnString& message) const;

  double fUpperFactor;
  double fSurvivalFactor;
  int fRouletteLimit;
};

#endif
