#ifndef QNGEOMETRYCELLSTEP_HH
#define QNGEOMETRYCELLSTEP_HH

/// \file
/// The cells of one tracking step, with its printer.

#include <iosfwd>

#include "QnGeometryCell.hh"

/// One tracking step in terms of cells: the cell it began in, the cell it
/// ended in (copies of both) and whether it crossed a cell boundary.
class QnGeometryCellStep {
 public:
  /// The boundary flag starts out false.
  QnGeometryCellStep(const QnGeometryCell& preCell,
                     const QnGeometryCell& postCell)
      : fPreGeometryCell(preCell),
        fPostGeometryCell(postCell),
        fCrossBoundary(false) {}

  /// The cell the step began in.
  const QnGeometryCell& GetPreGeometryCell() const { return fPreGeometryCell; }
  /// The cell the step ended in.
  const QnGeometryCell& GetPostGeometryCell() const {
    return fPostGeometryCell;
  }
  /// Whether the step crossed a cell boundary.
  bool GetCrossBoundary() const { return fCrossBoundary; }

  /// Replaces the cell the step began in.
  void SetPreGeometryCell(const QnGeometryCell& preCell) {
    fPreGeometryCell = preCell;
  }
  /// Replaces the cell the step ended in.
  void SetPostGeometryCell(const QnGeometryCell& postCell) {
    fPostGeometryCell = postCell;
  }
  /// Sets whether the step crossed a cell boundary.
  void SetCrossBoundary(bool crossBoundary) { fCrossBoundary = crossBoundary; }

 private:
  QnGeometryCell fPreGeometryCell;
  QnGeometryCell fPostGeometryCell;
  bool fCrossBoundary;
};

/// Writes both cells and the flag on one line, ended by '\n'; the flag follows
/// the stream's boolalpha. Does not flush.
std::ostream& operator<<(std::ostream& out, const QnGeometryCellStep& step);

#endif
