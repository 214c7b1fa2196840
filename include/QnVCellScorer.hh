#ifndef QNVCELLSCORER_HH
#define QNVCELLSCORER_HH

/// \file
/// The obsolete interface of a cell scorer.

class QnGeometryCellStep;

/// Obsolete: scores the particles of a cell; implemented outside the library.
class QnVCellScorer {
 public:
  /// Announces on Qncout, once per process, that the class is obsolete.
  QnVCellScorer();
  virtual ~QnVCellScorer();

  /// Scores a particle of the given weight leaving the step's pre-step cell.
  virtual void ScoreExit(const QnGeometryCellStep& step, double weight) = 0;
  /// Scores a particle of the given weight entering the step's post-step cell.
  virtual void ScoreEntry(const QnGeometryCellStep& step, double weight) = 0;
  /// Scores a particle of the given weight stepping inside a cell.
  virtual void ScoreInside(const QnGeometryCellStep& step, double weight) = 0;
};

#endif
