#ifndef QNMISSINGCELLS_HH
#define QNMISSINGCELLS_HH

/// \file
/// The coverage check: the cells of a list that a store lacks.

#include <vector>

#include "QnGeometryCell.hh"

class QnVIStore;
class QnVWeightWindowStore;

/// The cells of `cells` that the importance store does not know (IsKnown is
/// false: a cell not registered, or one outside the store's world), in the
/// order given, each once. Reports nothing; empty when the store covers the
/// list. A host checks, before its run, that a store covers every cell of
/// its geometry: a lookup of a missing cell is reported each time.
std::vector<QnGeometryCell> QnMissingCells(
    const QnVIStore& store, const std::vector<QnGeometryCell>& cells);

/// The cells of `cells` that the weight-window store does not know, as the
/// importance form gives them. A cell registered without a band is known.
std::vector<QnGeometryCell> QnMissingCells(
    const QnVWeightWindowStore& store,
    const std::vector<QnGeometryCell>& cells);

#endif
