/*
 * Decides how many particles of which weight go on at a voxel face, at birth and at a collision,
 * with one subclass of Biasing per method. The base class answers for a method that plays no game,
 * so a subclass overrides just the events it acts on. The window and importance games own their
 * store, look up the voxel's cell in it and leave the split or roulette to the library's
 * algorithm. Callers get them through the Make functions, which hand the store over.
 */
#include "Biasing.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <utility>

#include "QnBiasingFile.hh"

namespace voidbench {

double ParticleEnergy() { return 1.0 * CLHEP::MeV; }
double UpperEnergyBound() { return 10.0 * CLHEP::MeV; }

Biasing::~Biasing() = default;
bool Biasing::PlaysAtBirth(int /*voxel*/) const { return false; }
bool Biasing::ImplicitCapture(int /*voxel*/) const { return false; }
// The particle survives as it came: a weight of 0.3 gives one particle of weight 0.3.
QnNsplit_Weight Biasing::Collide(int /*voxel*/, double w) const {
  return {1, w};
}
std::vector<double> Biasing::LowerWeights() const { return {}; }
std::vector<double> Biasing::Importances() const { return {}; }
void Biasing::WriteFile(std::ostream& /*out*/) const {}

namespace {

class Analog : public Biasing {
 public:
  QnNsplit_Weight Cross(int, int, double w) const override { return {1, w}; }
};

class WindowGame : public Biasing {
 public:
  // Reads `fStore`, not `store`, in the body, because the parameter has been moved from by then.
  // The flags are taken once here, so the store must hold its final windows before it is passed
  // in.
  WindowGame(const VoxelMesh& mesh, const BiasingParameters& parameters,
             std::unique_ptr<QnWeightWindowStore> store)
      : fMesh(mesh),
        fStore(std::move(store)),
        fAlgorithm(parameters.upperFactor, parameters.survivalFactor,
                   parameters.rouletteLimit) {
    fWindowed.reserve(static_cast<std::size_t>(mesh.Voxels()));
    for (int v = 0; v < mesh.Voxels(); ++v) {
      fWindowed.push_back(
          fStore->GetLowerWeight(mesh.Cell(v), ParticleEnergy()) > 0.0);
    }
  }

  // The voxel left plays no part: the window of the voxel entered decides.
  QnNsplit_Weight Cross(int, int to, double w) const override {
    return Window(to, w);
  }
  // Birth and implicit capture read the same flags, so a voxel either has both or neither.
  bool PlaysAtBirth(int voxel) const override { return Windowed(voxel); }
  bool ImplicitCapture(int voxel) const override { return Windowed(voxel); }
  QnNsplit_Weight Collide(int voxel, double w) const override {
    return Window(voxel, w);
  }
  void WriteFile(std::ostream& out) const override {
    QnWriteWeightWindows(out, *fStore);
  }
  std::vector<double> LowerWeights() const override {
    std::vector<double> lower;
    for (int v = 0; v < fMesh.Voxels(); ++v) {
      lower.push_back(fStore->GetLowerWeight(fMesh.Cell(v), ParticleEnergy()));
    }
    return lower;
  }

 private:
  bool Windowed(int voxel) const {
    return fWindowed[static_cast<std::size_t>(voxel)] != 0;
  }
  // Looks the lower weight up at each call, at the same energy as the flags, so the two agree on
  // which voxels have a window.
  QnNsplit_Weight Window(int voxel, double w) const {
    return fAlgorithm.Calculate(
        w, fStore->GetLowerWeight(fMesh.Cell(voxel), ParticleEnergy()));
  }

  const VoxelMesh& fMesh;
  std::unique_ptr<QnWeightWindowStore> fStore;
  QnWeightWindowAlgorithm fAlgorithm;
  std::vector<char> fWindowed;
};

class ImportanceGame : public Biasing {
 public:
  ImportanceGame(const VoxelMesh& mesh, std::unique_ptr<QnIStore> store)
      : fMesh(mesh), fStore(std::move(store)) {}

  // Both importances go to the algorithm, the one of the voxel left first; swapping them would
  // turn splits into roulette.
  QnNsplit_Weight Cross(int from, int to, double w) const override {
    const double ipre = fStore->GetImportance(fMesh.Cell(from));
    const double ipost = fStore->GetImportance(fMesh.Cell(to));
    return fAlgorithm.Calculate(ipre, ipost, w);
  }
  void WriteFile(std::ostream& out) const override {
    QnWriteImportances(out, *fStore);
  }
  std::vector<double> Importances() const override {
    std::vector<double> importances;
    for (int v = 0; v < fMesh.Voxels(); ++v) {
      importances.push_back(fStore->GetImportance(fMesh.Cell(v)));
    }
    return importances;
  }

 private:
  // Held by reference, so the mesh must outlive the game.
  const VoxelMesh& fMesh;
  std::unique_ptr<QnIStore> fStore;
  QnImportanceAlgorithm fAlgorithm;
};

}  // namespace

std::unique_ptr<Biasing> MakeAnalog() { return std::make_unique<Analog>(); }

std::unique_ptr<Biasing> MakeWeightWindows(
    const VoxelMesh& mesh, const BiasingParameters& parameters,
    std::unique_ptr<QnWeightWindowStore> store) {
  return std::make_unique<WindowGame>(mesh, parameters, std::move(store));
}

std::unique_ptr<Biasing> MakeImportances(const VoxelMesh& mesh,
                                         std::unique_ptr<QnIStore> store) {
  return std::make_unique<ImportanceGame>(mesh, std::move(store));
}

}  // namespace voidbench
