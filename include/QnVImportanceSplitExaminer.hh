#ifndef QNVIMPORTANCESPLITEXAMINER_HH
#define QNVIMPORTANCESPLITEXAMINER_HH

/// \file
/// The interface of an importance split examiner.

#include "QnNsplit_Weight.hh"

/// Decides the importance split of a particle; implemented outside the
/// library.
class QnVImportanceSplitExaminer {
 public:
  QnVImportanceSplitExaminer() = default;
  virtual ~QnVImportanceSplitExaminer();

  /// The particles that go on in place of one of the given weight.
  virtual QnNsplit_Weight Examine(double weight) const = 0;
};

#endif
