#ifndef VOIDBENCH_BIASING_HH
#define VOIDBENCH_BIASING_HH

#include <iosfwd>
#include <memory>
#include <vector>

#include "QnIStore.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnNsplit_Weight.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"
#include "VoxelMesh.hh"

namespace voidbench {

// The window factors of the weight-window game and the caps on splitting
// that every biased decision passes.
struct BiasingParameters {
  double upperFactor = 5.0;
  double survivalFactor = 3.0;
  int rouletteLimit = 5;
  int maxSplit = 100;
  long maxHistoryCopies = 1000000;
};

// The particle energy of the one-speed problems and the upper bound of the
// windows' one band, in CLHEP units.
double ParticleEnergy();
double UpperEnergyBound();

// What a method does to a particle at a voxel face, at its birth and at a
// collision; each answer says how many particles of which weight go on.
class Biasing {
 public:
  virtual ~Biasing();
  // A particle of weight w crosses from voxel `from` into voxel `to`.
  virtual QnNsplit_Weight Cross(int from, int to, double w) const = 0;
  // True when the method plays a game on source particles in the voxel.
  virtual bool PlaysAtBirth(int voxel) const;
  // True when collisions in the voxel never absorb but multiply the weight
  // by the scattering ratio; Collide then decides on the surviving weight.
  virtual bool ImplicitCapture(int voxel) const;
  virtual QnNsplit_Weight Collide(int voxel, double w) const;
  // The lower weight of every voxel's window (0: none); empty without
  // windows. The importance of every voxel; empty without importances.
  virtual std::vector<double> LowerWeights() const;
  virtual std::vector<double> Importances() const;
  // Writes the windows or importances played as a biasing file
  // (QnBiasingFile.hh); nothing for analog.
  virtual void WriteFile(std::ostream& out) const;
};

// No game at all.
std::unique_ptr<Biasing> MakeAnalog();

// The library's weight-window game on a store that knows every voxel of
// the mesh: at every face crossed into the voxel entered, at birth and after
// every collision; implicit capture where a window is (lower weight above
// 0), analog collisions where none is. `mesh` must outlive the result.
std::unique_ptr<Biasing> MakeWeightWindows(
    const VoxelMesh& mesh, const BiasingParameters& parameters,
    std::unique_ptr<QnWeightWindowStore> store);

// The library's importance game on a store that knows every voxel: a split
// or roulette at every face crossed, analog collisions.
std::unique_ptr<Biasing> MakeImportances(const VoxelMesh& mesh,
                                         std::unique_ptr<QnIStore> store);

}  // namespace voidbench

#endif
