#ifndef QNVWEIGHTWINDOWALGORITHM_HH
#define QNVWEIGHTWINDOWALGORITHM_HH

/// \file
/// The interface of weight-window decisions.

#include "QnNsplit_Weight.hh"

/// The split, pass or roulette decision that keeps a particle's weight inside
/// a weight window.
class QnVWeightWindowAlgorithm {
 public:
  QnVWeightWindowAlgorithm() = default;
  virtual ~QnVWeightWindowAlgorithm();

  /// The particles that go on in place of one of weight init_w, in the window
  /// whose lower bound is lowerWeight.
  virtual QnNsplit_Weight Calculate(double init_w,
                                    double lowerWeight) const = 0;
};

#endif
