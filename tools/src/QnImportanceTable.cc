/*
 * Copies a store's cell importances into a flat array once, at construction, so that a lookup is a
 * slot search plus an array read. The index turns a cell and the caller's cursor into a slot, and
 * fImportances holds the value at that slot. Later changes to the store do not reach the table.
 */
#include "QnImportanceTable.hh"

#include <cstddef>
#include <sstream>
#include <utility>

#include "QnException.hh"
#include "QnIStore.hh"

QnImportanceTable::QnImportanceTable(const QnIStore& store)
    : fIndex(store.GetWorldVolume()) {
  const QnCellImportanceMap& map = store.GetCellImportanceMap();
  std::vector<QnGeometryCell> cells;
  cells.reserve(map.size());
  std::vector<double> importances;
  importances.reserve(map.size());
  for (const auto& entry : map) {
    cells.push_back(entry.first);
    importances.push_back(entry.second);
  }
  // The index throws std::invalid_argument unless the cells are distinct and ascending, so they
  // are passed in the map's own order.
  fIndex = QnTableIndex(store.GetWorldVolume(), cells);
  fImportances = fIndex.BySlot(std::move(importances), 0.);
}

double QnImportanceTable::GetImportance(const QnGeometryCell& cell,
                                        QnTableCursor& cursor) const {
  const std::size_t slot = fIndex.Find(cell, cursor);
  // If the error report returns, the caller gets an importance of 0.
  if (slot == QnTableIndex::kNoSlot) return Missing(cell);
  return fImportances[slot];
}

bool QnImportanceTable::IsKnown(const QnGeometryCell& cell,
                                QnTableCursor& cursor) const {
  if (!fIndex.IsInWorld(cell.GetPhysicalVolume())) return false;
  return fIndex.Find(cell, cursor) != QnTableIndex::kNoSlot;
}

const QnVPhysicalVolume& QnImportanceTable::GetWorldVolume() const {
  return fIndex.GetWorldVolume();
}

// The store's message, its map printed by the library's printer.
double QnImportanceTable::Missing(const QnGeometryCell& cell) const {
  QnCellImportanceMap map;
  // ForEachCell visits a volume's cells by ascending replica number, which is what makes the end
  // hint fit.
  fIndex.ForEachCell([&](const QnGeometryCell& c, std::size_t slot) {
    map.emplace_hint(map.end(), c, fImportances[slot]);
  });
  std::ostringstream message;
  message << "GetImportance() - Region does not exist!" << '\n'
          << "Geometry cell, " << cell << ", not found in: " << map << ".";
  Error(message.str());
  return 0;
}

void QnImportanceTable::Error(const QnString& message) const {
  QnException("QnImportanceTable::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}
