#include "Biasing.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <cmath>
#include <set>
#include <vector>

#include "QnBiasingFile.hh"
#include "QnIStore.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"

namespace slabshield {

Biasing::~Biasing() = default;

QnNsplit_Weight Biasing::Collide(int /*region*/, double w) const {
  return {1, w};
}

void Biasing::WriteFile(std::ostream& /*out*/) const {}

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

class WeightWindow : public Biasing {
 public:
  WeightWindow(const SlabGeometry& geometry,
               const BiasingParameters& parameters,
               const std::vector<std::map<double, double>>& given)
      : fGeometry(geometry),
        fStore(geometry.World()),
        fAlgorithm(parameters.upperFactor, parameters.survivalFactor,
                   parameters.rouletteLimit) {
    if (!given.empty()) {
      for (int region = -1; region <= geometry.Layers(); ++region) {
        fStore.AddUpperEboundLowerWeightPairs(
            geometry.Cell(region), given[static_cast<std::size_t>(region + 1)]);
      }
      return;
    }
    fStore.SetGeneralUpperEnergyBounds(std::set<double>{UpperEnergyBound()});
    for (int region = -1; region <= geometry.Layers(); ++region) {
      const double importance =
          Importance(geometry, parameters.importanceRatio, region);
      const double lower = 1.0 / (parameters.survivalFactor * importance);
      fStore.AddLowerWeights(geometry.Cell(region), std::vector<double>{lower});
    }
  }

  QnNsplit_Weight Cross(int, int to, double w) const override {
    return Window(to, w);
  }

  bool ImplicitCapture() const override { return true; }

  QnNsplit_Weight Collide(int region, double w) const override {
    return Window(region, w);
  }

  void WriteFile(std::ostream& out) const override {
    QnWriteWeightWindows(out, fStore);
  }

 private:
  QnNsplit_Weight Window(int region, double w) const {
    const double lower =
        fStore.GetLowerWeight(fGeometry.Cell(region), BeamEnergy());
    return fAlgorithm.Calculate(w, lower);
  }

  const SlabGeometry& fGeometry;
  QnWeightWindowStore fStore;
  QnWeightWindowAlgorithm fAlgorithm;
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
      return std::make_unique<WeightWindow>(geometry, parameters,
                                            given.windows);
    case Method::kAnalog:
      break;
  }
  return std::make_unique<Analog>();
}

}  // namespace slabshield
