#ifndef QNTEST_STORECASES_HH
#define QNTEST_STORECASES_HH

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnVPhysicalVolume.hh"
#include "support/TestWorld.hh"

class QnIStore;
class QnWeightWindowStore;

namespace qntest {

// The test world with the volumes A, B, C and Mesh added to its world, one
// more volume that no store registers (Empty), and a volume outside the
// world (Outside, placed in another tree). The world's ancestry questions
// are counted when asked to.
class CaseGeometry {
 public:
  enum VolumeId { kWorld, kA, kB, kC, kMesh, kEmpty, kOutside, kVolumes };

  explicit CaseGeometry(bool countAncestry);
  CaseGeometry(const CaseGeometry&) = delete;
  CaseGeometry& operator=(const CaseGeometry&) = delete;

  const QnVPhysicalVolume& World() const { return fWorld.World(); }
  const QnVPhysicalVolume& Volume(int id) const { return *fVolumes[id]; }
  QnGeometryCell Cell(int id, int replica) const {
    return {Volume(id), replica};
  }
  // The ancestry questions asked of the world so far (0 when not counted).
  std::size_t AncestryCalls() const;

 private:
  TestWorld fWorld;
  bool fCounted;
  const QnVPhysicalVolume* fVolumes[kVolumes];
};

// How a weight-window store gets its bands.
enum class BandKind {
  kOne,  // one general bound
  kTen,  // ten general bounds
  kOwn,  // 0 to 3 bands of each cell's own
  kOdd,  // bounds and weights that are infinite or NaN, and no bands
};
// How an importance store gets its importances.
enum class ImportanceKind {
  kPlain,  // finite and positive, different for neighbouring cells
  kOdd,    // NaN (with payloads), infinities, -1, -0.0, 0, subnormal
};

// The cells of one store, by volume, each volume's replica numbers in
// ascending order.
struct StoreCase {
  std::string name;
  std::map<int, std::vector<int>> replicas;  // by CaseGeometry::VolumeId
};

// Meshes dense and with holes, sparse ranges, INT_MIN and INT_MAX, several
// volumes, the world and a volume outside it, a mesh with outliers, and no
// cells at all.
const std::vector<StoreCase>& StoreCases();
std::ostream& operator<<(std::ostream& out, const StoreCase& c);
std::ostream& operator<<(std::ostream& out, BandKind kind);
std::ostream& operator<<(std::ostream& out, ImportanceKind kind);

// A case's name as a test name: '-' becomes '_'.
std::string TestName(std::string name);

// Stores filled with the case's cells; the reports of registering cells of
// the volume outside the world, and odd importances, are swallowed.
std::unique_ptr<QnIStore> MakeImportanceStore(const CaseGeometry& geometry,
                                              const StoreCase& c,
                                              ImportanceKind kind);
std::unique_ptr<QnWeightWindowStore> MakeWeightWindowStore(
    const CaseGeometry& geometry, const StoreCase& c, BandKind kind);

// The cells to look up: of every volume INT_MIN, 0 and INT_MAX; of a volume
// with cells also each registered replica number and the two on either side
// of it, INT_MIN + 1, -1, 1 and INT_MAX - 1; in ascending order, volume by
// volume.
std::vector<QnGeometryCell> ProbeCells(const CaseGeometry& geometry,
                                       const StoreCase& c);
// The energies to look up in a cell with these bands: every bound, the
// doubles next to it on both sides, and -inf, -1, 0, 0.5, 1e300, +inf and
// NaN.
std::vector<double> ProbeEnergies(const std::map<double, double>& bands);

// The bits of a double: NaNs compared by payload, -0.0 apart from 0.
unsigned long long Bits(double value);

}  // namespace qntest

#endif
