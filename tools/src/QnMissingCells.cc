/*
 * Lists the given cells that a store does not know, with one template behind the overloads for
 * importance and weight window stores.
 */
#include "QnMissingCells.hh"

#include <set>

#include "QnGeometryCellComp.hh"
#include "QnVIStore.hh"
#include "QnVWeightWindowStore.hh"

namespace {

template <typename Store>
std::vector<QnGeometryCell> Missing(const Store& store,
                                    const std::vector<QnGeometryCell>& cells) {
  std::vector<QnGeometryCell> missing;
  std::set<QnGeometryCell, QnGeometryCellComp> listed;
  for (const QnGeometryCell& cell : cells) {
    // The set refuses a repeated cell, so each missing cell appears once, in the order of its
    // first appearance.
    if (!store.IsKnown(cell) && listed.insert(cell).second) {
      missing.push_back(cell);
    }
  }
  return missing;
}

}  // namespace

std::vector<QnGeometryCell> QnMissingCells(
    const QnVIStore& store, const std::vector<QnGeometryCell>& cells) {
  return Missing(store, cells);
}

std::vector<QnGeometryCell> QnMissingCells(
    const QnVWeightWindowStore& store,
    const std::vector<QnGeometryCell>& cells) {
  return Missing(store, cells);
}
