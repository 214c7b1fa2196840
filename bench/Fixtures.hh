#ifndef QNBENCH_FIXTURES_HH
#define QNBENCH_FIXTURES_HH

#include <cstddef>
#include <map>

#include "QnGeometryCell.hh"
#include "QnGeometryCellComp.hh"
#include "QnIStore.hh"
#include "QnImportanceTable.hh"
#include "QnWeightWindowStore.hh"
#include "QnWeightWindowTable.hh"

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

// Read-only tables built from the stores above, kept likewise.
const QnImportanceTable& RowImportanceTable(int cells);
const QnWeightWindowTable& RowWeightWindowTable(int cells, int bands);

// The bytes each of these fixtures holds on the heap, as the allocator
// counts them (its own overhead per allocation included): what it took to
// build, less what was freed again. Builds the fixture if need be; a
// table's figure leaves out its store's.
std::size_t RowImportanceStoreBytes(int cells);
std::size_t RowWeightWindowStoreBytes(int cells, int bands);
std::size_t RowImportanceTableBytes(int cells);
std::size_t RowWeightWindowTableBytes(int cells, int bands);

}  // namespace qnbench

#endif
