// Drives a QnWeightWindowStore with a decoded sequence of general bounds,
// registrations and lookups over cells of the volume pool, with energies and
// weights of any value, and checks every answer and every report against a
// plain model: the general bounds and each cell's bands, with a band search
// of its own. In the throwing mode the reporter throws at a decoded report
// of an operation, which must then leave the store as it was. In the
// re-entrant mode the reporter looks a decoded cell and energy up in the same
// store at every report, and must find the state from before the operation.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnWeightWindowStore.hh"
#include "support/Check.hh"
#include "support/FuzzInput.hh"
#include "support/GuardedCall.hh"
#include "support/RecordingReporter.hh"
#include "support/VolumePool.hh"

using qnfuzz::Fail;
using qnfuzz::FuzzInput;
using qnfuzz::Printed;
using qnfuzz::Same;
using qnfuzz::VolumePool;
using qntest::Report;

namespace {

Report Error(const std::string& description) {
  return {"QnWeightWindowStore::Error()", "GeomBias0002", QnFatalError,
          description};
}

// A cell of the pool: the volume's index and the replica number.
using Key = std::pair<std::size_t, int>;
// Upper energy bound and lower weight, lowest bound first.
using Bands = std::vector<std::pair<double, double>>;

std::string Name(const Key& key) {
  return "cell (" + std::to_string(key.first) + ", " +
         std::to_string(key.second) + ")";
}

// What the store must hold.
class WeightWindowModel {
 public:
  const std::vector<double>& Bounds() const { return fBounds; }
  void SetBounds(const std::set<double>& bounds) {
    fBounds.assign(bounds.begin(), bounds.end());
  }

  const Bands* Find(const Key& key) const {
    const auto it = fCells.find(key);
    return it == fCells.end() ? nullptr : &it->second;
  }
  void Store(const Key& key, Bands bands) { fCells[key] = std::move(bands); }
  const std::map<Key, Bands>& Cells() const { return fCells; }

  // The lower weight of the first band whose upper bound exceeds the energy.
  static const double* Band(const Bands& bands, double energy) {
    for (const auto& band : bands) {
      if (band.first > energy) return &band.second;
    }
    return nullptr;
  }

 private:
  std::vector<double> fBounds;
  std::map<Key, Bands> fCells;
};

enum class Op : std::uint8_t {
  kSetBounds,
  kAddLowerWeights,
  kAddPairs,
  kLookup,
  kLookupInterface,
  kIsKnown,
  kCount
};

class WeightWindowStoreDriver {
 public:
  // Installs its hook after the reporter, so that the hook runs first.
  WeightWindowStoreDriver(const VolumePool& pool,
                          qntest::RecordingReporter& reporter)
      : fPool(pool), fReporter(reporter), fStore(pool.World()) {}

  // Mode bit 0: throwing reporter; bit 1: re-entrant reporter.
  void Run(FuzzInput& input, std::uint8_t mode) {
    const bool throwing = (mode & 1) != 0;
    const bool reentrant = (mode & 2) != 0;
    if (reentrant) fReporter.During([this] { Probe(); });
    while (!input.Empty()) {
      const std::uint8_t byte = input.Byte();
      const auto op = static_cast<Op>(byte % static_cast<int>(Op::kCount));
      const std::size_t throwAt = throwing ? (byte >> 4) & 3 : 0;
      if (reentrant) {
        fProbe = Key{input.Below(VolumePool::kSize), input.Int()};
        fProbeEnergy = input.Double();
      }
      if (op == Op::kSetBounds) {
        SetBounds(DecodeBounds(input), throwAt);
        continue;
      }
      const Key key{input.Below(VolumePool::kSize), input.Int()};
      switch (op) {
        case Op::kAddLowerWeights:
          AddLowerWeights(key, DecodeWeights(input), throwAt);
          break;
        case Op::kAddPairs:
          AddPairs(key, DecodeBands(input), throwAt);
          break;
        case Op::kLookup:
        case Op::kLookupInterface:
          Lookup(op, key, input.Double(), throwAt);
          break;
        default:
          IsKnown(key);
          break;
      }
    }
    Sweep();
  }

 private:
  static std::set<double> DecodeBounds(FuzzInput& input) {
    std::set<double> bounds;
    for (std::size_t n = input.Below(5); n > 0; --n) {
      bounds.insert(input.Double());
    }
    return bounds;
  }

  static std::vector<double> DecodeWeights(FuzzInput& input) {
    std::vector<double> weights(input.Below(6));
    for (double& w : weights) w = input.Double();
    return weights;
  }

  static std::map<double, double> DecodeBands(FuzzInput& input) {
    std::map<double, double> bands;
    for (std::size_t n = input.Below(5); n > 0; --n) {
      const double bound = input.Double();
      bands.emplace(bound, input.Double());
    }
    return bands;
  }

  QnGeometryCell Cell(const Key& key) const {
    return QnGeometryCell(fPool.Volume(key.first), key.second);
  }

  bool Known(const Key& key) const {
    return fPool.InWorld(key.first) && fModel.Find(key) != nullptr;
  }

  template <typename Call, typename Describe>
  bool Guarded(const Call& call, const std::vector<Report>& expected,
               std::size_t throwAt, const Describe& what) {
    return qnfuzz::GuardedCall(fReporter, call, expected, throwAt, what);
  }

  void SetBounds(const std::set<double>& bounds, std::size_t throwAt) {
    std::vector<Report> expected;
    if (!fModel.Bounds().empty()) {
      expected.push_back(
          Error("SetGeneralUpperEnergyBounds() - Energy bounds already set."));
    }
    if (Guarded([&] { fStore.SetGeneralUpperEnergyBounds(bounds); }, expected,
                throwAt,
                [] { return std::string("SetGeneralUpperEnergyBounds()"); })) {
      fModel.SetBounds(bounds);
    }
  }

  void AddLowerWeights(const Key& key, const std::vector<double>& weights,
                       std::size_t throwAt) {
    const std::vector<double>& bounds = fModel.Bounds();
    std::vector<Report> expected;
    if (bounds.empty()) {
      expected.push_back(
          Error("AddLowerWeights() - No general upper energy limits set!"));
    }
    if (Known(key)) {
      expected.push_back(
          Error("AddLowerWeights() - Cell already in the store."));
    }
    if (weights.size() != bounds.size()) {
      expected.push_back(
          Error("AddLowerWeights() - Mismatch between number of lower "
                "weights (" +
                Printed(weights.size()) + ") and energy bounds (" +
                Printed(bounds.size()) + ")!"));
    }
    Bands bands;
    for (std::size_t i = 0; i < bounds.size() && i < weights.size(); ++i) {
      bands.emplace_back(bounds[i], weights[i]);
    }
    if (Guarded([&] { fStore.AddLowerWeights(Cell(key), weights); }, expected,
                throwAt, [&] { return "AddLowerWeights() of " + Name(key); })) {
      fModel.Store(key, std::move(bands));
    }
  }

  void AddPairs(const Key& key, const std::map<double, double>& pairs,
                std::size_t throwAt) {
    std::vector<Report> expected;
    if (Known(key)) {
      expected.push_back(Error(
          "AddUpperEboundLowerWeightPairs() - Cell already in the store."));
    }
    if (Guarded(
            [&] { fStore.AddUpperEboundLowerWeightPairs(Cell(key), pairs); },
            expected, throwAt,
            [&] {
              return "AddUpperEboundLowerWeightPairs() of " + Name(key);
            })) {
      fModel.Store(key, Bands(pairs.begin(), pairs.end()));
    }
  }

  void Lookup(Op op, const Key& key, double energy, std::size_t throwAt) {
    const Bands* bands = fModel.Find(key);
    const double* band =
        bands != nullptr ? WeightWindowModel::Band(*bands, energy) : nullptr;
    std::vector<Report> expected;
    double expectedValue = 0;
    if (bands == nullptr) {
      expected.push_back(Error("GetLowerWitgh() - Cell does not exist!"));
    } else if (band == nullptr) {
      expected.push_back(
          Error("GetLowerWitgh() - Couldn't find lower weight bound.\n"
                "Energy: " +
                Printed(energy) + "."));
      expectedValue = -1;
    } else {
      expectedValue = *band;
    }
    double found = 0;
    const auto call = [&] {
      const QnVWeightWindowStore& base = fStore;
      found = op == Op::kLookup ? fStore.GetLowerWeight(Cell(key), energy)
                                : base.GetLowerWeight(Cell(key), energy);
    };
    const auto what = [&] {
      return "GetLowerWeight() of " + Name(key) + " at " + Printed(energy);
    };
    if (!Guarded(call, expected, throwAt, what)) return;
    qnfuzz::ExpectValue(found, expectedValue, what);
  }

  // Run at a report: the store must still hold what the model holds, since
  // the model takes an operation's effect only once it has completed. Only
  // lookups that report nothing are made.
  void Probe() const {
    const auto what = [&] {
      return "at a report, " + Name(fProbe) + " at " + Printed(fProbeEnergy);
    };
    qnfuzz::Expect(fStore.IsKnown(Cell(fProbe)) == Known(fProbe), what,
                   "IsKnown() answers otherwise");
    const Bands* bands = fModel.Find(fProbe);
    const double* band =
        bands ? WeightWindowModel::Band(*bands, fProbeEnergy) : nullptr;
    if (band != nullptr) {
      qnfuzz::ExpectValue(fStore.GetLowerWeight(Cell(fProbe), fProbeEnergy),
                          *band, what);
    }
  }

  void IsKnown(const Key& key) {
    fReporter.Clear();
    const QnVWeightWindowStore& base = fStore;
    const auto what = [&] { return "IsKnown() of " + Name(key); };
    qnfuzz::Expect(base.IsKnown(Cell(key)) == Known(key), what, "wrong answer");
    qnfuzz::ExpectReports(fReporter, {}, what);
  }

  // Every band of every stored cell answers at its lower edge, the highest
  // bound finds no band, and the world is the pool's.
  void Sweep() {
    for (const auto& cell : fModel.Cells()) {
      double edge = -std::numeric_limits<double>::infinity();
      for (const auto& band : cell.second) {
        Lookup(Op::kLookup, cell.first, edge, 0);
        edge = band.first;
      }
      Lookup(Op::kLookup, cell.first, edge, 0);
    }
    if (&fStore.GetWorldVolume() != &fPool.World()) Fail("another world");
  }

  const VolumePool& fPool;
  qntest::RecordingReporter& fReporter;
  QnWeightWindowStore fStore;
  WeightWindowModel fModel;
  Key fProbe;
  double fProbeEnergy = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  qntest::RecordingReporter reporter;
  const std::uint8_t mode = input.Byte();
  WeightWindowStoreDriver driver(qnfuzz::Pool(), reporter);
  driver.Run(input, mode);
  return 0;
}
