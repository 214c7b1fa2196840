#ifndef QNVCELLSCORERSTORE_HH
#define QNVCELLSCORERSTORE_HH

/// \file
/// The obsolete interface of a store of cell scorers.

class QnGeometryCell;
class QnVCellScorer;

/// Obsolete: holds a scorer per cell; implemented outside the library.
class QnVCellScorerStore {
 public:
  /// Announces on Qncout, once per process, that the class is obsolete.
  QnVCellScorerStore();
  virtual ~QnVCellScorerStore();

  /// The scorer of the cell, or null when it has none.
  virtual QnVCellScorer* FindScorer(const QnGeometryCell& cell) = 0;
};

#endif
