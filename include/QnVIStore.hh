#ifndef QNVISTORE_HH
#define QNVISTORE_HH

/// \file
/// The read-only interface of importance stores.

class QnGeometryCell;
class QnVPhysicalVolume;

/// Read-only access to the importances of the cells of one world.
class QnVIStore {
 public:
  QnVIStore() = default;
  virtual ~QnVIStore();

  /// The importance registered for the cell.
  virtual double GetImportance(const QnGeometryCell& gCell) const = 0;
  /// Whether the cell lies in the world and has an importance.
  virtual bool IsKnown(const QnGeometryCell& gCell) const = 0;
  /// The world volume the store was made for.
  virtual const QnVPhysicalVolume& GetWorldVolume() const = 0;
};

#endif
