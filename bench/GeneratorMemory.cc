// qn-generator-memory: the heap a QnImportanceGenerator holds per region
// (cell and band), and the time of its Enter with EndHistory, for rows of
// 10^3 to 10^6 cells and meshes of about as many voxels, with 1 and 10
// bands. Run by hand (`build/bench/qn-generator-memory`); it tests nothing.
//
// Live heap bytes are counted by replacing the global allocation functions:
// each block counts its usable size, as the allocator gives it.
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnImportanceGenerator.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"

namespace {

std::size_t gLiveBytes = 0;

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  gLiveBytes += malloc_usable_size(block);
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  gLiveBytes -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace {

using Entry = QnImportanceGenerator::Entry;
constexpr int kEntriesPerHistory = 64;

struct World {
  QnLogicalVolume worldLV{"World"};
  QnLogicalVolume meshLV{"Mesh"};
  QnVPhysicalVolume world{"World", worldLV};
  QnVPhysicalVolume mesh{"Mesh", meshLV, &worldLV};
};

std::set<double> Bounds(int bands) {
  std::set<double> bounds;
  for (int b = 1; b <= bands; ++b) bounds.insert(b);
  return bounds;
}

// The energy of band b: bounds 1, 2, ..., so b + 0.5.
double Energy(int band) { return band + 0.5; }

// The cells a history enters: a row crossed from one cell to the next, or
// a random walk through an n x n x n mesh, one face at a time.
class Scenario {
 public:
  virtual ~Scenario() = default;
  // The replica numbers of history h.
  virtual void History(long h, std::vector<int>& replicas) = 0;
  virtual long Histories() const = 0;
};

class Row : public Scenario {
 public:
  Row(int cells, int bands) : fCells(cells), fBands(bands) {}
  void History(long h, std::vector<int>& replicas) override {
    replicas.clear();
    const long first = (h / fBands) * kEntriesPerHistory;
    for (int i = 0; i < kEntriesPerHistory; ++i) {
      replicas.push_back(static_cast<int>((first + i) % fCells));
    }
  }
  // Each cell entered once in every band.
  long Histories() const override {
    return (fCells + kEntriesPerHistory - 1) / kEntriesPerHistory * fBands;
  }

 private:
  int fCells;
  int fBands;
};

class Mesh : public Scenario {
 public:
  Mesh(int side, int bands) : fSide(side), fBands(bands) {}
  void History(long h, std::vector<int>& replicas) override {
    std::mt19937_64 random(static_cast<std::uint64_t>(h) * 0x9e3779b97f4a7c15u);
    int at[3];
    for (int& a : at) a = static_cast<int>(random() % fSide);
    replicas.clear();
    for (int i = 0; i < kEntriesPerHistory; ++i) {
      replicas.push_back(at[0] + fSide * (at[1] + fSide * at[2]));
      const auto step = random() % 6;
      int& a = at[step / 2];
      a += step % 2 ? 1 : -1;
      if (a < 0) a = 1;
      if (a >= fSide) a = fSide - 2;
    }
  }
  // About four walks through each voxel in every band.
  long Histories() const override {
    return 4L * fSide * fSide * fSide / kEntriesPerHistory * fBands;
  }

 private:
  int fSide;
  int fBands;
};

void Play(QnImportanceGenerator& g, const World& world, Scenario& scenario,
          int bands, std::vector<int>& replicas) {
  for (long h = 0; h < scenario.Histories(); ++h) {
    scenario.History(h, replicas);
    const double energy = Energy(static_cast<int>(h % bands));
    g.BeginHistory();
    Entry entry = QnImportanceGenerator::kNoEntry;
    for (int replica : replicas) {
      entry = g.Enter(entry, QnGeometryCell(world.mesh, replica), energy, 1);
    }
    g.Score(entry, 1);
    g.EndHistory();
  }
}

void Measure(const char* name, Scenario& scenario, int cells, int bands) {
  const World world;
  std::vector<int> replicas;
  replicas.reserve(kEntriesPerHistory);
  const std::size_t before = gLiveBytes;
  {
    QnImportanceGenerator g(world.world, Bounds(bands));
    Play(g, world, scenario, bands, replicas);  // meets every region
    const std::size_t bytes = gLiveBytes - before;
    std::size_t regions = 0;
    for (const QnGeometryCell& cell : g.GetCells()) {
      for (int b = 0; b < bands; ++b) {
        regions += g.GetEstimate(cell, Energy(b)).entries > 0 ? 1 : 0;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    Play(g, world, scenario, bands, replicas);  // warm
    const std::chrono::duration<double, std::nano> time =
        std::chrono::steady_clock::now() - start;
    const double entries =
        static_cast<double>(scenario.Histories()) * kEntriesPerHistory;
    std::printf("%-4s %9d %5d %10zu %12.1f %10.1f\n", name, cells, bands,
                regions, static_cast<double>(bytes) / regions,
                time.count() / entries);
  }
}

}  // namespace

int main() {
  std::printf("%-4s %9s %5s %10s %12s %10s\n", "kind", "cells", "bands",
              "regions", "bytes/region", "ns/entry");
  for (int bands : {1, 10}) {
    for (int cells : {1000, 10000, 100000, 1000000}) {
      Row row(cells, bands);
      Measure("row", row, cells, bands);
    }
    for (int side : {10, 22, 46, 100}) {
      Mesh mesh(side, bands);
      Measure("mesh", mesh, side * side * side, bands);
    }
  }
  return 0;
}
