#include "Biasing.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "QnBiasingFile.hh"
#include "QnIStore.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"

namespace slabshield {

Biasing::~Biasing() = default;

bool Biasing::ImplicitCapture(int /*region*/) const { return false; }

QnNsplit_Weight Biasing::Collide(int /*region*/, double w) const {
  return {1, w};
}

void Biasing::WriteFile(std::ostream& /*out*/) const {}

std::vector<double> Biasing::LayerLowerWeights() const { return {}; }

double BeamEnergy() { return 1.0 * CLHEP::MeV; }
double UpperEnergyBound() { return 10.0 * CLHEP::MeV; }

namespace {

// The importance of layer k, ratio^k; the vacuum regions take their
// neighbour's, so that leaving the shield plays no game.
double Importance(const SlabGeometry& geometry, double ratio, int region) {
  const int layer = region < 0                    ? 0
                    : region >= geometry.Layers() ? geometry.Layers() - 1
                                                  : region;
  return std::pow(ratio, layer);
}

class Analog : public Biasing {
 public:
  QnNsplit_Weight Cross(int, int, double w) const override { return {1, w}; }
};

class ImportanceSampling : public Biasing {
 public:
  ImportanceSampling(const SlabGeometry& geometry, double ratio,
                     const std::vector<double>& given)
      : fGeometry(geometry), fStore(geometry.World()) {
    for (int region = -1; region <= geometry.Layers(); ++region) {
      const double importance =
          given.empty() ? Importance(geometry, ratio, region)
                        : given[static_cast<std::size_t>(region + 1)];
      fStore.AddImportanceGeometryCell(importance, geometry.Cell(region));
    }
  }

  QnNsplit_Weight Cross(int from, int to, double w) const override {
    const double ipre = fStore.GetImportance(fGeometry.Cell(from));
    const double ipost = fStore.GetImportance(fGeometry.Cell(to));
    return fAlgorithm.Calculate(ipre, ipost, w);
  }

  void WriteFile(std::ostream& out) const override {
    QnWriteImportances(out, fStore);
  }

 private:
  const SlabGeometry& fGeometry;
  QnIStore fStore;
  QnImportanceAlgorithm fAlgorithm;
};

double HandSetLower(const BiasingParameters& parameters, double importance) {
  return 1.0 / (parameters.survivalFactor * importance);
}

// Lower bound 1 / (survivalFactor * importance) in every region.
std::unique_ptr<QnWeightWindowStore> HandSetWindows(
    const SlabGeometry& geometry, const BiasingParameters& parameters) {
  auto store = std::make_unique<QnWeightWindowStore>(geometry.World());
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
    store->AddUpperEboundLowerWeightPairs(
        geometry.Cell(region), given[static_cast<std::size_t>(region + 1)]);
  }
  return store;
}

class WeightWindow : public Biasing {
 public:
  WeightWindow(const SlabGeometry& geometry,
               const BiasingParameters& parameters,
               std::unique_ptr<QnWeightWindowStore> store)
      : fGeometry(geometry),
        fStore(std::move(store)),
        fAlgorithm(parameters.upperFactor, parameters.survivalFactor,
                   parameters.rouletteLimit) {
    for (int region = -1; region <= geometry.Layers(); ++region) {
      fWindowed.push_back(
          fStore->GetLowerWeight(geometry.Cell(region), BeamEnergy()) > 0.0);
    }
  }

  QnNsplit_Weight Cross(int, int to, double w) const override {
    return Window(to, w);
  }

  bool ImplicitCapture(int region) const override {
    return fWindowed[static_cast<std::size_t>(region + 1)];
  }

  QnNsplit_Weight Collide(int region, double w) const override {
    return Window(region, w);
  }

  void WriteFile(std::ostream& out) const override {
    QnWriteWeightWindows(out, *fStore);
  }

  std::vector<double> LayerLowerWeights() const override {
    std::vector<double> lower;
    for (int layer = 0; layer < fGeometry.Layers(); ++layer) {
      lower.push_back(
          fStore->GetLowerWeight(fGeometry.Cell(layer), BeamEnergy()));
    }
    return lower;
  }

 private:
  QnNsplit_Weight Window(int region, double w) const {
    const double lower =
        fStore->GetLowerWeight(fGeometry.Cell(region), BeamEnergy());
    return fAlgorithm.Calculate(w, lower);
  }

  const SlabGeometry& fGeometry;
  std::unique_ptr<QnWeightWindowStore> fStore;
  QnWeightWindowAlgorithm fAlgorithm;
  // Per region from -1 on: whether it has a window.
  std::vector<bool> fWindowed;
};

}  // namespace

std::unique_ptr<Biasing> MakeBiasing(Method method,
                                     const SlabGeometry& geometry,
                                     const BiasingParameters& parameters,
                                     const GivenBiasing& given) {
  switch (method) {
    case Method::kImportance:
      return std::make_unique<ImportanceSampling>(
          geometry, parameters.importanceRatio, given.importances);
    case Method::kWeightWindow:
      return std::make_unique<WeightWindow>(
          geometry, parameters,
          given.windows.empty() ? HandSetWindows(geometry, parameters)
                                : GivenWindows(geometry, given.windows));
    case Method::kAnalog:
    case Method::kGenerated:
      break;
  }
  return std::make_unique<Analog>();
}

std::unique_ptr<Biasing> MakeWeightWindowBiasing(
    const SlabGeometry& geometry, const BiasingParameters& parameters,
    std::unique_ptr<QnWeightWindowStore> windows) {
  return std::make_unique<WeightWindow>(geometry, parameters,
                                        std::move(windows));
}

}  // namespace slabshield
