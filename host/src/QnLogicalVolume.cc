/*
 * Holds the daughter placements of a logical volume and answers containment questions by recursing
 * through each daughter's logical volume. The list is kept by the placements themselves: their
 * constructor adds them and their destructor removes them.
 */
#include "QnLogicalVolume.hh"

#include <algorithm>

#include "QnVPhysicalVolume.hh"

QnLogicalVolume::QnLogicalVolume(const QnString& name) : fName(name) {}

QnLogicalVolume::~QnLogicalVolume() {
  // Daughters are not deleted, only detached: a placement that outlives this volume would
  // otherwise call RemoveDaughter on a destroyed object.
  for (QnVPhysicalVolume* daughter : fDaughters) {
    daughter->fMother = nullptr;
  }
}

const QnString& QnLogicalVolume::GetName() const { return fName; }

std::size_t QnLogicalVolume::GetNoDaughters() const {
  return fDaughters.size();
}

QnVPhysicalVolume* QnLogicalVolume::GetDaughter(std::size_t i) const {
  return i < fDaughters.size() ? fDaughters[i] : nullptr;
}

bool QnLogicalVolume::IsAncestor(const QnVPhysicalVolume* volume) const {
  return volume != nullptr && HasDescendant(volume);
}

// Depth first over the daughters. Placements never form a cycle, so the
// recursion ends; it allocates nothing.
bool QnLogicalVolume::HasDescendant(const QnVPhysicalVolume* volume) const {
  for (const QnVPhysicalVolume* daughter : fDaughters) {
    if (daughter == volume ||
        daughter->GetLogicalVolume()->HasDescendant(volume)) {
      return true;
    }
  }
  return false;
}

// Compares logical volumes and counts this volume itself, whereas HasDescendant compares
// placements; the placement constructor relies on that to refuse a volume placed directly inside
// itself.
bool QnLogicalVolume::Contains(const QnLogicalVolume* logical) const {
  if (logical == this) return true;
  return std::any_of(fDaughters.begin(), fDaughters.end(),
                     [logical](const QnVPhysicalVolume* daughter) {
                       return daughter->GetLogicalVolume()->Contains(logical);
                     });
}

void QnLogicalVolume::AddDaughter(QnVPhysicalVolume* daughter) {
  fDaughters.push_back(daughter);
}

void QnLogicalVolume::RemoveDaughter(const QnVPhysicalVolume* daughter) {
  const auto it = std::find(fDaughters.begin(), fDaughters.end(), daughter);
  // Erasing closes the gap, so later daughters move down one index; an unlisted daughter changes
  // nothing.
  if (it != fDaughters.end()) fDaughters.erase(it);
}
