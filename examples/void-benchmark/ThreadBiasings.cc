/*
 * Builds one biasing per thread in one of two ways. With shared tables, a single store and its
 * table are held by shared pointer, and each thread's game looks them up through its own cursor.
 * Without them, each thread gets a store of its own: the first biasing takes the original and the
 * others take copies. Analog needs neither. Either way the contents of the Played argument are
 * used up.
 */
#include "ThreadBiasings.hh"

#include <utility>

#include "QnBiasingFile.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnImportanceTable.hh"
#include "QnTableCursor.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowTable.hh"

namespace voidbench {

namespace {

// A store and the table made from it, shared read-only by the threads; the
// store is kept for the biasing file.
template <class Store, class Table>
struct SharedTable {
  // Members are initialised in the order they are declared, so store must stay above table, whose
  // constructor reads *store.
  explicit SharedTable(std::unique_ptr<Store> filled)
      : store(std::move(filled)), table(*store) {}
  std::unique_ptr<const Store> store;
  Table table;
};

using SharedWindows = SharedTable<QnWeightWindowStore, QnWeightWindowTable>;
using SharedImportances = SharedTable<QnIStore, QnImportanceTable>;

// The weight-window game of MakeWeightWindows, its windows in the table.
class TableWindowGame : public Biasing {
 public:
  TableWindowGame(const VoxelMesh& mesh, const BiasingParameters& parameters,
                  std::shared_ptr<const SharedWindows> shared)
      : fMesh(mesh),
        fShared(std::move(shared)),
        fAlgorithm(parameters.upperFactor, parameters.survivalFactor,
                   parameters.rouletteLimit) {
    fWindowed.reserve(static_cast<std::size_t>(mesh.Voxels()));
    // Asked once per voxel here, so PlaysAtBirth and ImplicitCapture need no table lookup later. A
    // lower weight of zero marks a voxel without a window: no game at birth and no implicit
    // capture there. Lower already works at this point because the mesh, the shared table and the
    // cursor are initialised before the body runs.
    for (int v = 0; v < mesh.Voxels(); ++v) {
      fWindowed.push_back(Lower(v) > 0.0);
    }
  }

  // Only the window of the voxel being entered counts; the voxel left behind plays no part.
  QnNsplit_Weight Cross(int, int to, double w) const override {
    return fAlgorithm.Calculate(w, Lower(to));
  }
  bool PlaysAtBirth(int voxel) const override { return Windowed(voxel); }
  bool ImplicitCapture(int voxel) const override { return Windowed(voxel); }
  // Transport calls this both at birth and after an implicit capture, so both are judged by the
  // window of the voxel the particle is in.
  QnNsplit_Weight Collide(int voxel, double w) const override {
    return fAlgorithm.Calculate(w, Lower(voxel));
  }
  void WriteFile(std::ostream& out) const override {
    QnWriteWeightWindows(out, *fShared->store);
  }
  std::vector<double> LowerWeights() const override {
    std::vector<double> lower;
    for (int v = 0; v < fMesh.Voxels(); ++v) lower.push_back(Lower(v));
    return lower;
  }

 private:
  double Lower(int voxel) const {
    return fShared->table.GetLowerWeight(fMesh.Cell(voxel), ParticleEnergy(),
                                         fCursor);
  }
  bool Windowed(int voxel) const {
    return fWindowed[static_cast<std::size_t>(voxel)] != 0;
  }

  const VoxelMesh& fMesh;
  std::shared_ptr<const SharedWindows> fShared;
  // Mutable because the const lookups pass it to the table. This makes one game object unfit for
  // use by two threads at once, even though the table behind it is shared.
  mutable QnTableCursor fCursor;
  QnWeightWindowAlgorithm fAlgorithm;
  std::vector<char> fWindowed;
};

// The importance game of MakeImportances, its importances in the table.
class TableImportanceGame : public Biasing {
 public:
  TableImportanceGame(const VoxelMesh& mesh,
                      std::shared_ptr<const SharedImportances> shared)
      : fMesh(mesh), fShared(std::move(shared)) {}

  // Unlike the window game, this one needs both voxels: the decision rests on the importance
  // before and after the face, given in that order.
  QnNsplit_Weight Cross(int from, int to, double w) const override {
    const double ipre = Importance(from);
    const double ipost = Importance(to);
    return fAlgorithm.Calculate(ipre, ipost, w);
  }
  void WriteFile(std::ostream& out) const override {
    QnWriteImportances(out, *fShared->store);
  }
  std::vector<double> Importances() const override {
    std::vector<double> importances;
    for (int v = 0; v < fMesh.Voxels(); ++v) {
      importances.push_back(Importance(v));
    }
    return importances;
  }

 private:
  double Importance(int voxel) const {
    return fShared->table.GetImportance(fMesh.Cell(voxel), fCursor);
  }

  const VoxelMesh& fMesh;
  std::shared_ptr<const SharedImportances> fShared;
  mutable QnTableCursor fCursor;
  QnImportanceAlgorithm fAlgorithm;
};

}  // namespace

std::unique_ptr<QnWeightWindowStore> CopyWindows(
    const QnWeightWindowStore& store) {
  // The copy is made for the same world volume, so the cells used as keys mean the same in both
  // stores.
  auto copy = std::make_unique<QnWeightWindowStore>(store.GetWorldVolume());
  for (const auto& [cell, bands] : store.GetCellLowerWeightMap()) {
    copy->AddUpperEboundLowerWeightPairs(cell, bands);
  }
  return copy;
}

std::unique_ptr<QnIStore> CopyImportances(const QnIStore& store) {
  auto copy = std::make_unique<QnIStore>(store.GetWorldVolume());
  for (const auto& [cell, importance] : store.GetCellImportanceMap()) {
    // The importance comes first and the cell second, the reverse of the map's pair.
    copy->AddImportanceGeometryCell(importance, cell);
  }
  return copy;
}

std::vector<std::unique_ptr<Biasing>> MakeThreadBiasings(
    Method method, const VoxelMesh& mesh, const BiasingParameters& parameters,
    Played played, int threads, bool sharedTables) {
  // Zero or negative thread counts still give one biasing.
  const std::size_t count = static_cast<std::size_t>(threads > 1 ? threads : 1);
  std::vector<std::unique_ptr<Biasing>> biasings;
  biasings.reserve(count);
  if (method == Method::kWeightWindow && sharedTables) {
    // The store moves into the shared object, which lives until the last biasing holding it is
    // destroyed.
    const auto shared =
        std::make_shared<const SharedWindows>(std::move(played.windows));
    while (biasings.size() < count) {
      biasings.push_back(
          std::make_unique<TableWindowGame>(mesh, parameters, shared));
    }
  } else if (method == Method::kWeightWindow) {
    // Copies come first, while played.windows still owns the store; moving it earlier would leave
    // a null pointer to copy from. With four threads the loop makes three copies, and with one
    // thread none.
    while (biasings.size() + 1 < count) {
      biasings.push_back(
          MakeWeightWindows(mesh, parameters, CopyWindows(*played.windows)));
    }
    // The original goes to the front, so the first thread plays the store that was handed in.
    biasings.insert(
        biasings.begin(),
        MakeWeightWindows(mesh, parameters, std::move(played.windows)));
  } else if (method == Method::kImportance && sharedTables) {
    const auto shared = std::make_shared<const SharedImportances>(
        std::move(played.importances));
    while (biasings.size() < count) {
      biasings.push_back(std::make_unique<TableImportanceGame>(mesh, shared));
    }
  } else if (method == Method::kImportance) {
    // Same order as for the windows: copy while the store is still owned here, then move it into
    // the first biasing.
    while (biasings.size() + 1 < count) {
      biasings.push_back(
          MakeImportances(mesh, CopyImportances(*played.importances)));
    }
    biasings.insert(biasings.begin(),
                    MakeImportances(mesh, std::move(played.importances)));
  } else {
    while (biasings.size() < count) biasings.push_back(MakeAnalog());
  }
  return biasings;
}

}  // namespace voidbench
