#ifndef QNLOGICALVOLUME_HH
#define QNLOGICALVOLUME_HH

/// \file
/// The host's logical volume.

#include <cstddef>
#include <vector>

#include "QnString.hh"

class QnVPhysicalVolume;

/// A volume shape with the volumes placed inside it (its daughters).
class QnLogicalVolume {
 public:
  /// A logical volume of that name, with no daughters.
  explicit QnLogicalVolume(const QnString& name);
  /// Daughters still placed are left without a mother.
  virtual ~QnLogicalVolume();
  /// Not copyable: placed volumes refer to it by address.
  QnLogicalVolume(const QnLogicalVolume&) = delete;
  /// Not assignable: placed volumes refer to it by address.
  QnLogicalVolume& operator=(const QnLogicalVolume&) = delete;

  /// The name given at construction.
  const QnString& GetName() const;
  /// The number of volumes placed directly inside this one.
  std::size_t GetNoDaughters() const;
  /// The i-th daughter, in order of placement; null when i is out of range.
  QnVPhysicalVolume* GetDaughter(std::size_t i) const;

  /// True when `volume` is placed, at any depth, inside this logical volume.
  virtual bool IsAncestor(const QnVPhysicalVolume* volume) const;

 private:
  /// Adds itself to its mother's daughters, and leaves them when destroyed.
  friend class QnVPhysicalVolume;

  /// True when `logical` is this volume or lies, at any depth, inside it.
  bool Contains(const QnLogicalVolume* logical) const;
  bool HasDescendant(const QnVPhysicalVolume* volume) const;
  void AddDaughter(QnVPhysicalVolume* daughter);
  void RemoveDaughter(const QnVPhysicalVolume* daughter);

  QnString fName;
  std::vector<QnVPhysicalVolume*> fDaughters;
};

#endif
