/*
 * Places a logical volume inside a mother and keeps both sides of the link in step: the mother
 * lists this placement, and fMother points back until either one is destroyed. The cycle check
 * runs before linking, which is what lets the recursive searches over daughters end.
 */
#include "QnVPhysicalVolume.hh"

#include "QnException.hh"
#include "QnLogicalVolume.hh"

QnVPhysicalVolume::QnVPhysicalVolume(const QnString& name,
                                     QnLogicalVolume& logical,
                                     QnLogicalVolume* mother)
    : fName(name), fLogical(&logical) {
  if (mother == nullptr) return;
  // Placing `logical` inside `mother` closes a loop when `mother` already
  // lies inside `logical` (or is it).
  if (logical.Contains(mother)) {
    // For example, with A already placed in B, placing B in A gets here, because B contains A.
    const QnString message = "Placement of volume \"" + fName +
                             "\" refused: its logical volume \"" +
                             logical.GetName() + "\" would contain itself.";
    QnException("QnVPhysicalVolume::QnVPhysicalVolume()", "GeomVol0001",
                QnFatalArgumentError, message.c_str());
    // If the report returns, the object exists but is listed in no mother.
    return;
  }
  mother->AddDaughter(this);
  fMother = mother;
}

QnVPhysicalVolume::~QnVPhysicalVolume() {
  if (fMother != nullptr) fMother->RemoveDaughter(this);
}

const QnString& QnVPhysicalVolume::GetName() const { return fName; }

QnLogicalVolume* QnVPhysicalVolume::GetLogicalVolume() const {
  return fLogical;
}

QnLogicalVolume* QnVPhysicalVolume::GetMotherLogical() const { return fMother; }
