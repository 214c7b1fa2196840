#ifndef QNGEOMETRYCELLSTEP_HH
#define QNGEOMETRYCELLSTEP_HH

#include <iosfwd>

#include "QnGeometryCell.hh"

// One tracking step in terms of cells: the cell it began in, the cell it
// ended in (copies of both) and whether it crossed a cell boundary.
class QnGeometryCellStep {
 public:
  // The boundary flag starts out false.
  QnGeometryCellStep(const QnGeometryCell& preCell,
                     const QnGeometryCell& postCell)
      : fPreGeometryCell(preCell),
        fPostGeometryCell(postCell),
        fCrossBoundary(false) {}

  const QnGeometryCell& GetPreGeometryCell() const { return fPreGeometryCell; }
  const QnGeometryCell& GetPostGeometryCell() const {
    return fPostGeometryCell;
  }
  bool GetCrossBoundary() const { return fCrossBoundary; }

  void SetPreGeometryCell(const QnGeometryCell& preCell) {
    fPreGeometryCell = preCell;
  }
  void SetPostGeometryCell(const QnGeometryCell& postCell) {
    fPostGeometryCell = postCell;
  }
  void SetCrossBoundary(bool crossBoundary) { fCrossBoundary = crossBoundary; }

 private:
  QnGeometryCell fPreGeometryCell;
  QnGeometryCell fPostGeometryCell;
  bool fCrossBoundary;
};

// Writes both cells and the flag on one line, ended by '\n'; the flag follows
// the stream's boolalpha. Does not flush.
std::ostream& operator<<(std::ostream& out, const QnGeometryCellStep& step);

#endif
