/*
 * Maps each registered cell to its energy bands, upper bound to lower weight, and answers which
 * lower weight holds for a cell at an energy. Cells come in with weights paired to the general
 * bounds, which have to be set first, or with bounds of their own. Lookups share one remembered
 * map position that even const methods move, so concurrent lookups on one store need a lock
 * outside it. Faults are reported as fatal, but the report may return, and the methods then carry
 * on with a defined result.
 */
#include "QnWeightWindowStore.hh"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <utility>

#include "QnException.hh"
#include "QnLogicalVolume.hh"
#include "QnNearbyFind.hh"
#include "QnVPhysicalVolume.hh"

namespace {

// Built only when no band holds the energy, and out of line, so that a
// lookup that finds its band carries no stream.
[[gnu::cold, gnu::noinline]] QnString NoBandMessage(double partEnergy) {
  std::ostringstream message;
  message << "GetLowerWitgh() - Couldn't find lower weight bound." << '\n'
          << "Energy: " << partEnergy << ".";
  return message.str();
}

}  // namespace

// Starting at end() means that nothing is remembered yet, so the first lookup searches. The map
// has to be constructed before the iterator that is taken from it.
QnWeightWindowStore::QnWeightWindowStore(const QnVPhysicalVolume& worldvolume)
    : fWorldVolume(worldvolume), fInternalIterator(fCellLowerWeightMap.end()) {}

QnWeightWindowStore::~QnWeightWindowStore() = default;

double QnWeightWindowStore::GetLowerWeight(const QnGeometryCell& gCell,
                                           double partEnergy) const {
  SetInternalIterator(gCell);
  if (fInternalIterator == fCellLowerWeightMap.end()) {
    // If the report returns, 0 stands for an unknown cell and -1 for an energy that no band holds.
    Error("GetLowerWitgh() - Cell does not exist!");
    return 0.;
  }
  // A walk rather than a tree search: a NaN energy exceeds no bound, and
  // whatever keys the caller gave are taken in their stored order.
  const std::map<double, double>& bands = fInternalIterator->second;
  // Bounds are exclusive: with bands 1:0.5, 10:0.2 and 100:0.1, an energy of 10 skips the bound 10
  // and gets 0.1, and an energy of 100 finds no band.
  const auto band =
      std::find_if(bands.begin(), bands.end(),
                   [partEnergy](const std::pair<const double, double>& b) {
                     return b.first > partEnergy;
                   });
  if (band == bands.end()) {
    Error(NoBandMessage(partEnergy));
    return -1.;
  }
  return band->second;
}

bool QnWeightWindowStore::IsKnown(const QnGeometryCell& gCell) const {
  // The world is asked first, so a registered cell whose volume lies outside it still counts as
  // unknown, and the remembered position stays where it was.
  if (!IsInWorld(gCell.GetPhysicalVolume())) return false;
  SetInternalIterator(gCell);
  return fInternalIterator != fCellLowerWeightMap.end();
}

const QnVPhysicalVolume& QnWeightWindowStore::GetWorldVolume() const {
  return fWorldVolume;
}

void QnWeightWindowStore::SetGeneralUpperEnergyBounds(
    const std::set<double, std::less<double>>& enBounds) {
  if (!fGeneralUpperEnergyBounds.empty()) {
    Error("SetGeneralUpperEnergyBounds() - Energy bounds already set.");
  }
  // The copy is made before the member is touched: if it throws, the old bounds stand.
  std::set<double, std::less<double>> bounds(enBounds);
  fGeneralUpperEnergyBounds.swap(bounds);
}

void QnWeightWindowStore::AddLowerWeights(
    const QnGeometryCell& gCell, const std::vector<double>& lowerWeights) {
  if (fGeneralUpperEnergyBounds.empty()) {
    Error("AddLowerWeights() - No general upper energy limits set!");
  }
  if (IsKnown(gCell)) {
    Error("AddLowerWeights() - Cell already in the store.");
  }
  if (lowerWeights.size() != fGeneralUpperEnergyBounds.size()) {
    std::ostringstream message;
    message << "AddLowerWeights() - Mismatch between "
            << "number of lower weights (" << lowerWeights.size()
            << ") and energy bounds (" << fGeneralUpperEnergyBounds.size()
            << ")!";
    Error(message.str());
  }
  // Bounds without a weight get no band.
  const auto paired = static_cast<std::ptrdiff_t>(
      std::min(lowerWeights.size(), fGeneralUpperEnergyBounds.size()));
  const auto first = fGeneralUpperEnergyBounds.begin();
  std::map<double, double> bands;
  // Bounds 1, 2, 3 with the single weight 0.75 give the one band 1:0.75. The set ascends, so the
  // hint at the end fits each insertion.
  std::transform(first, std::next(first, paired), lowerWeights.begin(),
                 std::inserter(bands, bands.end()),
                 [](double bound, double weight) {
                   return std::make_pair(bound, weight);
                 });
  // Inserting or assigning leaves map iterators valid, so the remembered position survives it.
  fCellLowerWeightMap.insert_or_assign(gCell, std::move(bands));
}

void QnWeightWindowStore::AddUpperEboundLowerWeightPairs(
    const QnGeometryCell& gCell,
    const std::map<double, double, std::less<double>>& enWeMap) {
  if (IsKnown(gCell)) {
    Error("AddUpperEboundLowerWeightPairs() - Cell already in the store.");
  }
  std::map<double, double> bands(enWeMap);
  fCellLowerWeightMap.insert_or_assign(gCell, std::move(bands));
}

const QnCellLowerWeightMap& QnWeightWindowStore::GetCellLowerWeightMap() const {
  return fCellLowerWeightMap;
}

bool QnWeightWindowStore::IsInWorld(const QnVPhysicalVolume& aVolume) const {
  if (&aVolume == &fWorldVolume) return true;
  // The world is not its own ancestor, hence the separate test above.
  return fWorldVolume.GetLogicalVolume()->IsAncestor(&aVolume);
}

void QnWeightWindowStore::SetInternalIterator(
    const QnGeometryCell& gCell) const {
  fInternalIterator =
      QnNearbyFind(fCellLowerWeightMap, fInternalIterator, gCell);
}

void QnWeightWindowStore::Error(const QnString& message) const {
  QnException("QnWeightWindowStore::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}
