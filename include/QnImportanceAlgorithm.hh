#ifndef QNIMPORTANCEALGORITHM_HH
#define QNIMPORTANCEALGORITHM_HH

/// \file
/// The split-or-roulette decision of importance sampling.

#include "QnString.hh"
#include "QnVImportanceAlgorithm.hh"

/// Splits a particle when the importance rises, plays Russian roulette when it
/// falls, and gives each survivor the weight init_w * ipre / ipost. Reports
/// invalid input and warns once per object about a ratio outside [0.25, 4].
/// One object serves one thread at a time (the warning flag is per object).
class QnImportanceAlgorithm : public QnVImportanceAlgorithm {
 public:
  QnImportanceAlgorithm();
  ~QnImportanceAlgorithm() override;

  /// Draws at most one uniform deviate from the CLHEP engine. A ratio
  /// ipre / ipost that is not positive gives {0, 0.0}; a split count beyond
  /// the range of int is clamped to INT_MAX copies of init_w / INT_MAX each.
  /// A weight that is not positive, NaN included, is reported.
  QnNsplit_Weight Calculate(double ipre, double ipost,
                            double init_w) const override;

 private:
  /// The reports about the input of Calculate, in their order: ipre, the
  /// ratio warning (once per object), then the weight.
  void ReportInput(double ipre, double ipre_over_ipost, double init_w) const;
  void Error(const QnString& message) const;
  void Warning(const QnString& message) const;

  mutable bool fWarned;
};

#endif
