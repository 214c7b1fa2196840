/*
 * Builds the biasing games a slab shield can be played with: none, importance sampling, or weight
 * windows. A Biasing is asked when a particle crosses between regions and when it collides, and
 * answers with a QnNsplit_Weight. Regions run from -1 (vacuum before the slab) through the layers
 * to Layers() (vacuum behind it), so lists per region are indexed by region + 1. The factories
 * fill a store from hand-set or given values, then give each thread its own biasing, over either a
 * store of its own or one shared table.
 */
#include "Biasing.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "QnBiasingFile.hh"
#include "QnIStore.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnImportanceTable.hh"
#include "QnTableCursor.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"
#include "QnWeightWindowTable.hh"

namespace slabshield {

Biasing::~Biasing() = default;

// The defaults from here on suit a method without windows: no implicit capture, no game at
// collisions, nothing to write and no lower weights. WeightWindow overrides all four,
// ImportanceSampling only WriteFile.
bool Biasing::ImplicitCapture(int /*region*/) const { return false; }

// One particle goes on with its weight unchanged.
QnNsplit_Weight Biasing::Collide(int /*region*/, double w) const {
  return {1, w};
}

void Biasing::WriteFile(std::ostream& /*out*/) const {}

std::vector<double> Biasing::LayerLowerWeights() const { return {}; }

// The one energy at which windows are looked up here. It lies below UpperEnergyBound(), and so
// inside the single band of the hand-set windows.
double BeamEnergy() { return 1.0 * CLHEP::MeV; }
double UpperEnergyBound() { return 10.0 * CLHEP::MeV; }

namespace {

// The importance of layer k, ratio^k; the vacuum regions take their
// neighbour's, so that leaving the shield plays no game.
double Importance(const SlabGeometry& geometry, double ratio, int region) {
  // With ratio 2 and 4 layers, regions -1 and 0 have importance 1, region 3 has 8, and so has
  // region 4 behind the slab.
  const int layer = region < 0                    ? 0
                    : region >= geometry.Layers() ? geometry.Layers() - 1
                                                  : region;
  return std::pow(ratio, layer);
}

// Plays no game at crossings either: one particle, same weight.
class Analog : public Biasing {
 public:
  QnNsplit_Weight Cross(int, int, double w) const override { return {1, w}; }
};

// Importances looked up in a store of the biasing's own.
class StoreImportances {
 public:
  explicit StoreImportances(std::unique_ptr<QnIStore> store)
      : fStore(std::move(store)) {}
  double Get(const QnGeometryCell& cell) const {
    return fStore->GetImportance(cell);
  }
  const QnIStore& Store() const { return *fStore; }

 private:
  std::unique_ptr<QnIStore> fStore;
};

// One store and the table made from it, shared read-only by the threads.
template <class Store, class Table>
struct SharedTable {
  // The table is built from *store, not from `filled`, which is already moved from. That relies on
  // `store` being declared before `table`, since members are initialised in the order of
  // declaration.
  explicit SharedTable(std::unique_ptr<Store> filled)
      : store(std::move(filled)), table(*store) {}
  std::unique_ptr<const Store> store;
  Table table;
};

// Importances looked up in a shared table through a cursor of its own.
class TableImportances {
 public:
  using Shared = SharedTable<QnIStore, QnImportanceTable>;
  explicit TableImportances(std::shared_ptr<const Shared> shared)
      : fShared(std::move(shared)) {}
  double Get(const QnGeometryCell& cell) const {
    return fShared->table.GetImportance(cell, fCursor);
  }
  const QnIStore& Store() const { return *fShared->store; }

 private:
  // Keeps store and table alive until the last biasing that uses them is gone.
  std::shared_ptr<const Shared> fShared;
  // Mutable because the const Get hands it to the lookup. There is one per object, so threads that
  // each have their own biasing share the table but no cursor.
  mutable QnTableCursor fCursor;
};

// Importances is StoreImportances or TableImportances: Get(cell) serves the game, Store() the
// file. The game itself is the same for both, whichever way the values are found.
template <class Importances>
class ImportanceSampling : public Biasing {
 public:
  ImportanceSampling(const SlabGeometry& geometry, Importances importances)
      : fGeometry(geometry), fImportances(std::move(importances)) {}

  QnNsplit_Weight Cross(int from, int to, double w) const override {
    // The importance of the region left comes first, then that of the region entered; swapping
    // them would turn the game round.
    const double ipre = fImportances.Get(fGeometry.Cell(from));
    const double ipost = fImportances.Get(fGeometry.Cell(to));
    return fAlgorithm.Calculate(ipre, ipost, w);
  }

  void WriteFile(std::ostream& out) const override {
    QnWriteImportances(out, fImportances.Store());
  }

 private:
  // Held by reference, so the geometry must outlive the biasing.
  const SlabGeometry& fGeometry;
  Importances fImportances;
  QnImportanceAlgorithm fAlgorithm;
};

// One importance per region, ratio^k or as given.
std::unique_ptr<QnIStore> ImportanceStore(const SlabGeometry& geometry,
                                          double ratio,
                                          const std::vector<double>& given) {
  auto store = std::make_unique<QnIStore>(geometry.World());
  for (int region = -1; region <= geometry.Layers(); ++region) {
    // A non-empty `given` replaces the ratio altogether and needs Layers() + 2 entries: with 4
    // layers, entry 0 is region -1 and entry 5 is region 4.
    const double importance = given.empty()
                                  ? Importance(geometry, ratio, region)
                                  : given[static_cast<std::size_t>(region + 1)];
    store->AddImportanceGeometryCell(importance, geometry.Cell(region));
  }
  return store;
}

// The bound falls as the importance rises: with survivalFactor 3 and importance 4 it is 1/12, so
// that 3 times the bound is 1/4, the inverse of the importance. Neither factor may be zero.
double HandSetLower(const BiasingParameters& parameters, double importance) {
  return 1.0 / (parameters.survivalFactor * importance);
}

// Lower bound 1 / (survivalFactor * importance) in every region.
std::unique_ptr<QnWeightWindowStore> HandSetWindows(
    const SlabGeometry& geometry, const BiasingParameters& parameters) {
  auto store = std::make_unique<QnWeightWindowStore>(geometry.World());
  // One bound for all cells means one energy band, which is why each region below gets a vector of
  // exactly one lower weight.
  store->SetGeneralUpperEnergyBounds(std::set<double>{UpperEnergyBound()});
  for (int region = -1; region <= geometry.Layers(); ++region) {
    const double lower = HandSetLower(
        parameters, Importance(geometry, parameters.importanceRatio, region));
    store->AddLowerWeights(geometry.Cell(region), std::vector<double>{lower});
  }
  return store;
}

// The windows of a file, one map of bands per region from -1 on.
std::unique_ptr<QnWeightWindowStore> GivenWindows(
    const SlabGeometry& geometry,
    const std::vector<std::map<double, double>>& given) {
  auto store = std::make_unique<QnWeightWindowStore>(geometry.World());
  for (int region = -1; region <= geometry.Layers(); ++region) {
    // Each region brings its own upper energy bounds as the keys of its map, so no general bounds
    // are set. `given` needs Layers() + 2 maps.
    store->AddUpperEboundLowerWeightPairs(
        geometry.Cell(region), given[static_cast<std::size_t>(region + 1)]);
  }
  return store;
}

// Windows looked up in a store of the biasing's own.
class StoreWindows {
 public:
  explicit StoreWindows(std::unique_ptr<QnWeightWindowStore> store)
      : fStore(std::move(store)) {}
  double Lower(const QnGeometryCell& cell) const {
    // The energy is fixed at the beam's, so in windows with several bands only the band holding
    // that energy is used.
    return fStore->GetLowerWeight(cell, BeamEnergy());
  }
  const QnWeightWindowStore& Store() const { return *fStore; }

 private:
  std::unique_ptr<QnWeightWindowStore> fStore;
};

// Windows looked up in a shared table through a cursor of its own.
class TableWindows {
 public:
  using Shared = SharedTable<QnWeightWindowStore, QnWeightWindowTable>;
  explicit TableWindows(std::shared_ptr<const Shared> shared)
      : fShared(std::move(shared)) {}
  double Lower(const QnGeometryCell& cell) const {
    return fShared->table.GetLowerWeight(cell, BeamEnergy(), fCursor);
  }
  const QnWeightWindowStore& Store() const { return *fShared->store; }

 private:
  std::shared_ptr<const Shared> fShared;
  // As in TableImportances: changed by const lookups, and one per object so that no two threads'
  // biasings share it.
  mutable QnTableCursor fCursor;
};

// Plays the same window at crossings and at collisions. Windows is StoreWindows or TableWindows,
// which differ only in where Lower(cell) finds the bound.
template <class Windows>
class WeightWindow : public Biasing {
 public:
  WeightWindow(const SlabGeometry& geometry,
               const BiasingParameters& parameters, Windows windows)
      : fGeometry(geometry),
        fWindows(std::move(windows)),
        fAlgorithm(parameters.upperFactor, parameters.survivalFactor,
                   parameters.rouletteLimit) {
    // Asks fWindows, because the parameter `windows` has been moved from by now. A lower weight of
    // 0 means that the region has no window. The answers are kept, so that ImplicitCapture needs
    // no lookup.
    for (int region = -1; region <= geometry.Layers(); ++region) {
      fWindowed.push_back(fWindows.Lower(geometry.Cell(region)) > 0.0);
    }
  }

  // Only the region entered matters, since the window compares the weight with that region's bound
  // and not with the region left.
  QnNsplit_Weight Cross(int, int to, double w) const override {
    return Window(to, w);
  }

  bool ImplicitCapture(int region) const override {
    // The + 1 puts region -1 at index 0; the region must lie between -1 and Layers(), as in the
    // constructor's loop.
    return fWindowed[static_cast<std::size_t>(region + 1)];
  }

  QnNsplit_Weight Collide(int region, double w) const override {
    return Window(region, w);
  }

  void WriteFile(std::ostream& out) const override {
    QnWriteWeightWindows(out, fWindows.Store());
  }

  std::vector<double> LayerLowerWeights() const override {
    std::vector<double> lower;
    // Layers only: the two vacuum regions are left out, so here the index is the layer itself,
    // without the + 1 used elsewhere.
    for (int layer = 0; layer < fGeometry.Layers(); ++layer) {
      lower.push_back(fWindows.Lower(fGeometry.Cell(layer)));
    }
    return lower;
  }

 private:
  QnNsplit_Weight Window(int region, double w) const {
    // The weight goes first and the lower bound second; both are doubles, so the compiler would
    // not notice a swap.
    return fAlgorithm.Calculate(w, fWindows.Lower(fGeometry.Cell(region)));
  }

  const SlabGeometry& fGeometry;
  Windows fWindows;
  QnWeightWindowAlgorithm fAlgorithm;
  // Per region from -1 on: whether it has a window.
  std::vector<bool> fWindowed;
};

// Windows that were given win over the hand-set ones; the importance ratio then plays no part.
std::unique_ptr<QnWeightWindowStore> MethodWindows(
    const SlabGeometry& geometry, const BiasingParameters& parameters,
    const GivenBiasing& given) {
  return given.windows.empty() ? HandSetWindows(geometry, parameters)
                               : GivenWindows(geometry, given.windows);
}

}  // namespace

std::unique_ptr<Biasing> MakeBiasing(Method method,
                                     const SlabGeometry& geometry,
                                     const BiasingParameters& parameters,
                                     const GivenBiasing& given) {
  switch (method) {
    // An empty given.importances makes ImportanceStore fall back on the ratio.
    case Method::kImportance:
      return std::make_unique<ImportanceSampling<StoreImportances>>(
          geometry,
          StoreImportances(ImportanceStore(geometry, parameters.importanceRatio,
                                           given.importances)));
    case Method::kWeightWindow:
      return MakeWeightWindowBiasing(
          geometry, parameters, MethodWindows(geometry, parameters, given));
    // Generated windows are not among the inputs here, so this method gets the analog game; a
    // store of windows goes through MakeWeightWindowBiasing instead.
    case Method::kAnalog:
    case Method::kGenerated:
      break;
  }
  return std::make_unique<Analog>();
}

// Takes over the store, which then belongs to this one biasing alone.
std::unique_ptr<Biasing> MakeWeightWindowBiasing(
    const SlabGeometry& geometry, const BiasingParameters& parameters,
    std::unique_ptr<QnWeightWindowStore> windows) {
  return std::make_unique<WeightWindow<StoreWindows>>(
      geometry, parameters, StoreWindows(std::move(windows)));
}

// Calls `windows` once per thread without shared tables, and just once with them. The maker must
// therefore return a new, filled store at each call.
std::vector<std::unique_ptr<Biasing>> MakeWeightWindowBiasings(
    const SlabGeometry& geometry, const BiasingParameters& parameters,
    const WindowsMaker& windows, int threads, bool sharedTables) {
  std::vector<std::unique_ptr<Biasing>> biasings;
  if (!sharedTables) {
    for (int t = 0; t < threads; ++t) {
      biasings.push_back(
          MakeWeightWindowBiasing(geometry, parameters, windows()));
    }
    return biasings;
  }
  // Const, so the biasings can only read it. Each takes a copy of the pointer, and the last one to
  // go frees the store and the table.
  const auto shared = std::make_shared<const TableWindows::Shared>(windows());
  for (int t = 0; t < threads; ++t) {
    biasings.push_back(std::make_unique<WeightWindow<TableWindows>>(
        geometry, parameters, TableWindows(shared)));
  }
  return biasings;
}

std::vector<std::unique_ptr<Biasing>> MakeBiasings(
    Method method, const SlabGeometry& geometry,
    const BiasingParameters& parameters, const GivenBiasing& given, int threads,
    bool sharedTables) {
  // Handled first because its maker covers both the shared and the separate case.
  if (method == Method::kWeightWindow) {
    // The lambda may capture by reference, as it is called only before MakeWeightWindowBiasings
    // returns and is not kept.
    return MakeWeightWindowBiasings(
        geometry, parameters,
        [&] { return MethodWindows(geometry, parameters, given); }, threads,
        sharedTables);
  }
  std::vector<std::unique_ptr<Biasing>> biasings;
  if (method == Method::kImportance && sharedTables) {
    const auto shared =
        std::make_shared<const TableImportances::Shared>(ImportanceStore(
            geometry, parameters.importanceRatio, given.importances));
    for (int t = 0; t < threads; ++t) {
      biasings.push_back(std::make_unique<ImportanceSampling<TableImportances>>(
          geometry, TableImportances(shared)));
    }
    return biasings;
  }
  // Importance sampling without shared tables fills a store for each thread; the analog game has
  // no table, so sharedTables makes no difference to it.
  for (int t = 0; t < threads; ++t) {
    biasings.push_back(MakeBiasing(method, geometry, parameters, given));
  }
  return biasings;
}

}  // namespace slabshield
