#ifndef QNVGCELLFINDER_HH
#define QNVGCELLFINDER_HH

/// \file
/// The interface of a cell finder.

#include "QnGeometryCell.hh"

/// Finds the cells of the host's current step; implemented outside the
/// library.
class QnVGCellFinder {
 public:
  QnVGCellFinder() = default;
  virtual ~QnVGCellFinder();

  /// The cell in which the current step begins.
  virtual QnGeometryCell GetPreGeometryCell() const = 0;
  /// The cell in which the current step ends.
  virtual QnGeometryCell GetPostGeometryCell() const = 0;
};

#endif
