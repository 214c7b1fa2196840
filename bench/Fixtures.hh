#ifndef QNBENCH_FIXTURES_HH
#define QNBENCH_FIXTURES_HH

#include <map>

#include "QnGeometryCell.hh"
#include "QnGeometryCellComp.hh"
#include "QnIStore.hh"
#include "QnWeightWindowStore.hh"

namespace qnbench {

// What the floors search: bare maps of the same keys and values, built in
// the same order as the stores' maps.
using ImportanceMap = std::map<QnGeometryCell, double, QnGeometryCellComp>;
using BandMap = std::map<double, double>;
using CellBandMap = std::map<QnGeometryCell, BandMap, QnGeometryCellComp>;

// Importance 2 for even replicas and 3 for odd ones: every crossing of the
// row draws once (a split of 1.5 going up, a roulette of 2/3 going down).
double RowImportance(int replica);

// Fixtures for a row of `cells` cells of the bench geometry, registered in
// row order. Each is built on first use and kept for the whole run.
const ImportanceMap& RowImportanceMap(int cells);
const QnIStore& RowImportanceStore(int cells);

// The bands 1, 2, ..., bands (upper energy bounds) of every cell, set
// through the general bounds as a host would.
const BandMap& RowBands(int bands);
const CellBandMap& RowBandMap(int cells, int bands);
const QnWeightWindowStore& RowWeightWindowStore(int cells, int bands);

}  // namespace qnbench

#endif
