#ifndef QNVIMPORTANCEALGORITHM_HH
#define QNVIMPORTANCEALGORITHM_HH

/// \file
/// The interface of importance decisions.

#include "QnNsplit_Weight.hh"

/// The split-or-roulette decision of importance sampling at a cell boundary.
class QnVImportanceAlgorithm {
 public:
  QnVImportanceAlgorithm() = default;
  virtual ~QnVImportanceAlgorithm();

  /// The particles that go on when a particle of weight init_w leaves a cell
  /// of importance ipre for one of importance ipost.
  virtual QnNsplit_Weight Calculate(double ipre, double ipost,
                                    double init_w) const = 0;
};

#endif
