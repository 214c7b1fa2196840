// Drives a QnIStore with a decoded sequence of registrations, changes and
// lookups over cells of the volume pool, and checks every answer and every
// report against a plain map of what the store must hold. In the throwing
// mode the reporter throws at a decoded report of an operation; since every
// check comes before the store is written, such an operation must leave the
// store as it was. In the re-entrant mode the reporter looks a decoded cell
// up in the same store at every report, and must find the state from before
// the operation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnIStore.hh"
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

const std::string kMissing = "GetImportance() - Region does not exist!";

Report Error(const std::string& description) {
  return {"QnIStore::Error()", "GeomBias0002", QnFatalError, description};
}

// A cell of the pool: the volume's index and the replica number.
using Key = std::pair<std::size_t, int>;

std::string Name(const Key& key) {
  return "cell (" + std::to_string(key.first) + ", " +
         std::to_string(key.second) + ")";
}

// What the store must hold: the importance of each registered cell.
class ImportanceModel {
 public:
  explicit ImportanceModel(const VolumePool& pool) : fPool(pool) {}

  const double* Find(const Key& key) const {
    const auto it = fEntries.find(key);
    return it == fEntries.end() ? nullptr : &it->second;
  }
  void Store(const Key& key, double importance) { fEntries[key] = importance; }
  const std::map<Key, double>& Entries() const { return fEntries; }

  // The map as the store's printer writes it: in order of volume address,
  // then replica number.
  std::string Printed() const {
    std::vector<std::pair<Key, double>> entries(fEntries.begin(),
                                                fEntries.end());
    std::sort(entries.begin(), entries.end(),
              [this](const auto& a, const auto& b) {
                const QnVPhysicalVolume* va = &fPool.Volume(a.first.first);
                const QnVPhysicalVolume* vb = &fPool.Volume(b.first.first);
                if (va != vb)
                  return std::less<const QnVPhysicalVolume*>()(va, vb);
                return a.first.second < b.first.second;
              });
    std::string text;
    for (const auto& entry : entries) {
      text += CellText(entry.first) +
              ", importance = " + qnfuzz::Printed(entry.second) + "\n";
    }
    return text;
  }

  std::string CellText(const Key& key) const {
    return "Volume name = " + fPool.Volume(key.first).GetName() +
           ", Replica number = " + std::to_string(key.second);
  }

 private:
  const VolumePool& fPool;
  std::map<Key, double> fEntries;
};

enum class Op : std::uint8_t {
  kAddCell,
  kAddVolume,
  kChangeCell,
  kChangeVolume,
  kLookupCell,
  kLookupVolume,
  kLookupInterface,
  kIsKnown,
  kCount
};

class ImportanceStoreDriver {
 public:
  // Installs its hook after the reporter, so that the hook runs first.
  ImportanceStoreDriver(const VolumePool& pool,
                        qntest::RecordingReporter& reporter)
      : fPool(pool), fReporter(reporter), fStore(pool.World()), fModel(pool) {}

  // Mode bit 0: throwing reporter; bit 1: re-entrant reporter.
  void Run(FuzzInput& input, std::uint8_t mode) {
    const bool throwing = (mode & 1) != 0;
    const bool reentrant = (mode & 2) != 0;
    if (reentrant) fReporter.During([this] { Probe(); });
    while (!input.Empty()) {
      const std::uint8_t byte = input.Byte();
      const auto op = static_cast<Op>(byte % static_cast<int>(Op::kCount));
      const std::size_t throwAt = throwing ? (byte >> 3) & 3 : 0;
      const Key key{input.Below(VolumePool::kSize), input.Int()};
      if (reentrant) fProbe = Key{input.Below(VolumePool::kSize), input.Int()};
      switch (op) {
        case Op::kAddCell:
        case Op::kAddVolume:
        case Op::kChangeCell:
        case Op::kChangeVolume:
          Register(op, key, input.Double(), throwAt);
          break;
        case Op::kLookupCell:
        case Op::kLookupVolume:
        case Op::kLookupInterface:
          Lookup(op, key, throwAt);
          break;
        case Op::kIsKnown:
        case Op::kCount:
          IsKnown(key);
          break;
      }
    }
    Sweep();
  }

 private:
  QnGeometryCell Cell(const Key& key) const {
    return QnGeometryCell(fPool.Volume(key.first), key.second);
  }

  template <typename Call, typename Describe>
  bool Guarded(const Call& call, const std::vector<Report>& expected,
               std::size_t throwAt, const Describe& what) {
    return qnfuzz::GuardedCall(fReporter, call, expected, throwAt, what);
  }

  void Register(Op op, const Key& key, double importance, std::size_t throwAt) {
    const bool add = op == Op::kAddCell || op == Op::kAddVolume;
    const std::string name =
        add ? "AddImportanceGeometryCell()" : "ChangeImportance()";
    std::vector<Report> expected;
    // Not a finite number of zero or more.
    if (!(importance >= 0 && std::isfinite(importance))) {
      expected.push_back(Error(name + " - Invalid importance value given."));
    }
    if (!fPool.InWorld(key.first)) {
      expected.push_back(Error(name + " - Physical volume not found!"));
    }
    const bool registered = fModel.Find(key) != nullptr;
    if (add && registered) {
      expected.push_back(Error(name + " - Region already existing!"));
    }
    if (!add && !registered) {
      expected.push_back(Error(name + " - Region does not exist!"));
    }

    const QnVPhysicalVolume& volume = fPool.Volume(key.first);
    const QnGeometryCell cell = Cell(key);
    const auto call = [&] {
      switch (op) {
        case Op::kAddCell:
          fStore.AddImportanceGeometryCell(importance, cell);
          break;
        case Op::kAddVolume:
          fStore.AddImportanceGeometryCell(importance, volume, key.second);
          break;
        case Op::kChangeCell:
          fStore.ChangeImportance(importance, cell);
          break;
        default:
          fStore.ChangeImportance(importance, volume, key.second);
          break;
      }
    };
    const auto what = [&] {
      return name + " of " + Name(key) + " with " + Printed(importance);
    };
    if (Guarded(call, expected, throwAt, what)) fModel.Store(key, importance);
  }

  void Lookup(Op op, const Key& key, std::size_t throwAt) {
    const double* stored = fModel.Find(key);
    std::vector<Report> expected;
    if (stored == nullptr) {
      expected.push_back(
          Error(op == Op::kLookupVolume
                    ? kMissing
                    : kMissing + "\nGeometry cell, " + fModel.CellText(key) +
                          ", not found in: " + fModel.Printed() + "."));
    }
    double found = 0;
    const auto call = [&] {
      const QnVIStore& base = fStore;
      switch (op) {
        case Op::kLookupCell:
          found = fStore.GetImportance(Cell(key));
          break;
        case Op::kLookupVolume:
          found = fStore.GetImportance(fPool.Volume(key.first), key.second);
          break;
        default:
          found = base.GetImportance(Cell(key));
          break;
      }
    };
    const auto what = [&] { return "GetImportance() of " + Name(key); };
    if (!Guarded(call, expected, throwAt, what)) return;
    qnfuzz::ExpectValue(found, stored != nullptr ? *stored : 0.0, what);
  }

  // Run at a report: the store must still hold what the model holds, since
  // the model takes an operation's effect only once it has completed. Only
  // lookups that report nothing are made.
  void Probe() const {
    const auto what = [&] { return "at a report, " + Name(fProbe); };
    const bool known = fPool.InWorld(fProbe.first) && fModel.Find(fProbe);
    qnfuzz::Expect(fStore.IsKnown(Cell(fProbe)) == known, what,
                   "IsKnown() answers otherwise");
    if (const double* stored = fModel.Find(fProbe)) {
      qnfuzz::ExpectValue(fStore.GetImportance(Cell(fProbe)), *stored, what);
    }
  }

  void IsKnown(const Key& key) {
    fReporter.Clear();
    const QnVIStore& base = fStore;
    const bool known = base.IsKnown(Cell(key));
    const bool expected = fPool.InWorld(key.first) && fModel.Find(key);
    const auto what = [&] { return "IsKnown() of " + Name(key); };
    qnfuzz::Expect(known == expected, what, "wrong answer");
    qnfuzz::ExpectReports(fReporter, {}, what);
  }

  // Every stored cell gives its importance, and the world is the pool's.
  void Sweep() {
    for (const auto& entry : fModel.Entries()) {
      Lookup(Op::kLookupCell, entry.first, 0);
    }
    if (&fStore.GetWorldVolume() != &fPool.World()) Fail("another world");
  }

  const VolumePool& fPool;
  qntest::RecordingReporter& fReporter;
  QnIStore fStore;
  ImportanceModel fModel;
  Key fProbe;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  qntest::RecordingReporter reporter;
  const std::uint8_t mode = input.Byte();
  ImportanceStoreDriver driver(qnfuzz::Pool(), reporter);
  driver.Run(input, mode);
  return 0;
}
