/*
 * Prints a step as labelled fields, leaving each cell to the cell printer, so both volumes must
 * still exist.
 */
#include "QnGeometryCellStep.hh"

#include <ostream>

std::ostream& operator<<(std::ostream& out, const QnGeometryCellStep& step) {
  out << "PreGeometryCell : " << step.GetPreGeometryCell() << " "
      << "PostGeometryCell: " << step.GetPostGeometryCell() << " "
      << "CrossBoundary   : " << step.GetCrossBoundary() << '\n';
  return out;
}
