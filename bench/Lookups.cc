/*
 * Makes the fixed sequences of cells and energies that the benchmarks look up, and keeps them
 * until the program ends. ReplicaSequence picks a generator by order on the first request and
 * returns the stored vector from then on; EnergySequence does the same by number of bands. Each
 * generator fills exactly kSequenceLength elements, which Cycle relies on when it wraps its index
 * with a mask. The stored maps have no lock, so threads that share a sequence need it built before
 * they ask for it together.
 */
#include "Lookups.hh"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>

namespace qnbench {

namespace {

// The other generators add 1 to 4 to this, so that each draws a random stream of its own.
constexpr unsigned kSeed = 20231;

std::vector<int> RandomReplicas(int cells) {
  std::mt19937 engine(kSeed);
  // Both ends are included, hence cells - 1.
  std::uniform_int_distribution<int> replica(0, cells - 1);
  std::vector<int> sequence(kSequenceLength);
  for (int& r : sequence) r = replica(engine);
  return sequence;
}

std::vector<int> CrossingReplicas(int cells) {
  std::vector<int> sequence(kSequenceLength);
  // Each crossing fills two elements, pre-step and post-step, so the even sequence length is
  // filled exactly.
  for (std::size_t crossing = 0; 2 * crossing < kSequenceLength; ++crossing) {
    const int pre =
        static_cast<int>(crossing % static_cast<std::size_t>(cells));
    sequence[2 * crossing] = pre;
    // With 16 cells, crossing 15 goes from cell 15 to cell 0, and crossing 16 starts at cell 0
    // again.
    sequence[2 * crossing + 1] = (pre + 1) % cells;
  }
  return sequence;
}

std::vector<int> PathReplicas(int cells) {
  std::mt19937 engine(kSeed + 2);
  std::bernoulli_distribution forward(0.5);
  std::vector<int> sequence(kSequenceLength);
  int cell = 0;
  for (std::size_t crossing = 0; 2 * crossing < kSequenceLength; ++crossing) {
    // The first cell forces a step on and the last a step back; the engine is drawn from only in
    // between. A row needs at least two cells for this to stay inside.
    const bool on = cell == 0 || (cell < cells - 1 && forward(engine));
    const int next = on ? cell + 1 : cell - 1;
    sequence[2 * crossing] = cell;
    sequence[2 * crossing + 1] = next;
    cell = next;
  }
  return sequence;
}

std::vector<int> MeshReplicas() {
  std::mt19937 engine(kSeed + 3);
  std::uniform_int_distribution<int> axis(0, 2);
  std::bernoulli_distribution forward(0.5);
  std::vector<int> sequence(kSequenceLength);
  // Starts at the centre, (50, 50, 50), which is replica 505050.
  int at[3] = {kMeshSide / 2, kMeshSide / 2, kMeshSide / 2};
  const auto replica = [&at] {
    return at[0] + kMeshSide * (at[1] + kMeshSide * at[2]);
  };
  for (std::size_t crossing = 0; 2 * crossing < kSequenceLength; ++crossing) {
    sequence[2 * crossing] = replica();
    // A reference, so the step below moves the position that replica() reads.
    int& x = at[axis(engine)];
    const bool on = x == 0 || (x < kMeshSide - 1 && forward(engine));
    x += on ? 1 : -1;
    sequence[2 * crossing + 1] = replica();
  }
  return sequence;
}

std::vector<int> WalkReplicas() {
  std::mt19937 engine(kSeed + 4);
  std::uniform_int_distribution<int> face(0, 5);
  std::vector<int> sequence(kSequenceLength);
  int at[3] = {kWalkCounts[0] / 2, kWalkCounts[1] / 2, kWalkCounts[2] / 2};
  const auto index = [&at] {
    return at[0] + kWalkCounts[0] * (at[1] + kWalkCounts[1] * at[2]);
  };
  for (std::size_t crossing = 0; 2 * crossing < kSequenceLength; ++crossing) {
    sequence[2 * crossing] = index();
    const int f = face(engine);
    // Faces 0 and 1 belong to x, 2 and 3 to y, 4 and 5 to z, the even one forward: face 3 is a
    // step back in y.
    const int axis = f / 2;
    int step = f % 2 == 0 ? 1 : -1;
    // A step out of the mesh is reversed instead of drawn again, so every crossing changes voxel.
    if (at[axis] + step < 0 || at[axis] + step >= kWalkCounts[axis]) {
      step = -step;
    }
    at[axis] += step;
    sequence[2 * crossing + 1] = index();
  }
  return sequence;
}

std::vector<int> RepeatedReplicas(int cells) {
  const std::vector<int> random = RandomReplicas(cells);
  std::vector<int> sequence(kSequenceLength);
  for (std::size_t i = 0; i < kSequenceLength; ++i) {
    // Elements 0 to 1023 all take random[0], the next 1024 random[1], and so on: 128 draws fill
    // the sequence.
    sequence[i] = random[i / kRepeats];
  }
  return sequence;
}

std::vector<int> MakeReplicaSequence(LookupOrder order, int cells) {
  switch (order) {
    case LookupOrder::kRandom:
      return RandomReplicas(cells);
    case LookupOrder::kCrossing:
      return CrossingReplicas(cells);
    case LookupOrder::kRepeated:
      return RepeatedReplicas(cells);
    case LookupOrder::kPath:
      return PathReplicas(cells);
    case LookupOrder::kMesh:
      return MeshReplicas();
    case LookupOrder::kWalk3d:
      return WalkReplicas();
  }
  return {};
}

}  // namespace

const char* OrderName(LookupOrder order) {
  switch (order) {
    case LookupOrder::kRandom:
      return "random";
    case LookupOrder::kCrossing:
      return "crossing";
    case LookupOrder::kRepeated:
      return "repeated";
    case LookupOrder::kPath:
      return "path";
    case LookupOrder::kMesh:
      return "mesh";
    case LookupOrder::kWalk3d:
      return "walk3d";
  }
  return "?";
}

const std::vector<int>& ReplicaSequence(LookupOrder order, int cells) {
  // Adding to a std::map does not move its other elements, so references returned earlier, and the
  // data pointers Cycle takes from them, stay valid.
  static std::map<std::pair<LookupOrder, int>, std::vector<int>> sequences;
  const auto key = std::make_pair(order, cells);
  auto found = sequences.find(key);
  if (found == sequences.end()) {
    found = sequences.emplace(key, MakeReplicaSequence(order, cells)).first;
  }
  return found->second;
}

const std::vector<double>& EnergySequence(int bands) {
  static std::map<int, std::vector<double>> sequences;
  auto found = sequences.find(bands);
  if (found == sequences.end()) {
    // A new engine for each sequence makes it depend on the number of bands alone, not on which
    // was asked for first.
    std::mt19937 engine(kSeed + 1);
    std::uniform_real_distribution<double> energy(0., bands);
    std::vector<double> sequence(kSequenceLength);
    for (double& e : sequence) {
      // The distribution may round up to its upper end, which is no band's.
      e = std::min(energy(engine), std::nextafter(double(bands), 0.));
    }
    found = sequences.emplace(bands, std::move(sequence)).first;
  }
  return found->second;
}

}  // namespace qnbench
