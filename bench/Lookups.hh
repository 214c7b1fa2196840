#ifndef QNBENCH_LOOKUPS_HH
#define QNBENCH_LOOKUPS_HH

#include <cstddef>
#include <vector>

namespace qnbench {

// The order in which a benchmark asks for the cells of a row.
enum class LookupOrder {
  // Cells drawn uniformly from the row.
  kRandom,
  // A particle crossing the row from cell 0 on, wrapping at its end: the
  // pre-step cell, then the post-step cell, which is also the pre-step cell
  // of the next crossing.
  kCrossing,
  // Random cells, each asked for kRepeats times in a row: all but one lookup
  // in kRepeats ask for the same cell as the one before.
  kRepeated,
  // A particle's path through the row as in the slab-shield example: the
  // pre-step cell, then the post-step cell one on or one back at random
  // (turning at the ends), which is the pre-step cell of the next crossing.
  kPath,
  // A particle's walk through a cube of kMeshSide^3 voxels, voxel (x, y, z)
  // being replica x + kMeshSide * (y + kMeshSide * z): the pre-step cell,
  // then the post-step cell one step on in x, y or z at random, forward or
  // back at random (turning at the faces).
  kMesh,
  // A particle's walk through a three-dimensional mesh of kWalkCounts
  // voxels, numbered x fastest, as in the void-benchmark example: the
  // pre-step voxel, then a neighbour across one of its six faces at random
  // (replica numbers differing by 1, nx or nx * ny; turning at the mesh's
  // faces), which is the pre-step voxel of the next crossing.
  kWalk3d
};

// The orders measured at every size; the path only at kPathCells.
constexpr LookupOrder kLookupOrders[] = {
    LookupOrder::kRandom, LookupOrder::kCrossing, LookupOrder::kRepeated};
constexpr int kCellCounts[] = {16, 1024, 65536};
constexpr int kPathCells = 1024;
constexpr int kMeshSide = 100;
constexpr int kMeshCells = kMeshSide * kMeshSide * kMeshSide;
constexpr int kBandCounts[] = {1, 10, 100};
// The void-benchmark mesh of problems 2 and 3 in 5 cm voxels.
constexpr int kWalkCounts[3] = {12, 20, 12};
constexpr int kWalkCells = kWalkCounts[0] * kWalkCounts[1] * kWalkCounts[2];
constexpr std::size_t kRepeats = 1024;

// A power of two, and a whole number of sweeps of every row.
constexpr std::size_t kSequenceLength = std::size_t{1} << 17;

const char* OrderName(LookupOrder order);

// The replica numbers looked up, in order, in a row of `cells` cells (for
// kMesh and kWalk3d, in their mesh, whatever `cells`). The
// same order and row always give the same sequence (a fixed seed).
const std::vector<int>& ReplicaSequence(LookupOrder order, int cells);

// Particle energies spread uniformly below the highest of the band bounds
// 1, 2, ..., bands, so that every lookup finds a band.
const std::vector<double>& EnergySequence(int bands);

// Hands out the elements of a sequence one after the other, from the start
// again after the last.
template <class T>
class Cycle {
 public:
  explicit Cycle(const std::vector<T>& sequence) : fData(sequence.data()) {}

  T Next() {
    const T value = fData[fIndex];
    fIndex = (fIndex + 1) & (kSequenceLength - 1);
    return value;
  }

 private:
  const T* fData;
  std::size_t fIndex = 0;
};

}  // namespace qnbench

#endif
