#ifndef QNVWEIGHTWINDOWSTORE_HH
#define QNVWEIGHTWINDOWSTORE_HH

/// \file
/// The read interface of weight-window stores.

class QnGeometryCell;
class QnVPhysicalVolume;

/// Read access to the energy-dependent lower weight bounds of the cells of one
/// world.
class QnVWeightWindowStore {
 public:
  QnVWeightWindowStore() = default;
  virtual ~QnVWeightWindowStore();

  /// The lower weight bound of the cell for a particle of the given energy.
  virtual double GetLowerWeight(const QnGeometryCell& gCell,
                                double partEnergy) const = 0;
  /// Whether the cell lies in the world and has been registered.
  virtual bool IsKnown(const QnGeometryCell& gCell) const = 0;
  /// The world volume whose cells the store holds.
  virtual const QnVPhysicalVolume& GetWorldVolume() const = 0;
};

#endif
