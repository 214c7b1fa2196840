#ifndef QNVPHYSICALVOLUME_HH
#define QNVPHYSICALVOLUME_HH

/// \file
/// The host's placed volume.

#include "QnString.hh"

class QnLogicalVolume;

/// A placed volume: one placement of a logical volume inside a mother.
class QnVPhysicalVolume {
 public:
  /// Places a volume of `logical`; with a mother, it becomes one of the
  /// mother's daughters (and leaves it again when destroyed). A placement that
  /// would make a logical volume contain itself is reported and the volume is
  /// left unplaced.
  QnVPhysicalVolume(const QnString& name, QnLogicalVolume& logical,
                    QnLogicalVolume* mother = nullptr);
  virtual ~QnVPhysicalVolume();
  /// Not copyable: cells and its mother refer to it by address.
  QnVPhysicalVolume(const QnVPhysicalVolume&) = delete;
  /// Not assignable: cells and its mother refer to it by address.
  QnVPhysicalVolume& operator=(const QnVPhysicalVolume&) = delete;

  /// The name given at construction.
  const QnString& GetName() const;
  /// The logical volume this one places; never null.
  QnLogicalVolume* GetLogicalVolume() const;
  /// The logical volume this one is placed in; null when unplaced.
  QnLogicalVolume* GetMotherLogical() const;

 private:
  /// Unplaces its daughters when destroyed.
  friend class QnLogicalVolume;

  QnString fName;
  QnLogicalVolume* fLogical;
  QnLogicalVolume* fMother = nullptr;
};

#endif
