#ifndef VOIDBENCH_THREADBIASINGS_HH
#define VOIDBENCH_THREADBIASINGS_HH

#include <memory>
#include <vector>

#include "Biasing.hh"
#include "Problem.hh"
#include "QnIStore.hh"
#include "QnWeightWindowStore.hh"
#include "VoxelMesh.hh"

namespace voidbench {

// What a method plays with before it is spread over threads: the windows
// (weight-window), the importances (importance) or nothing (analog).
struct Played {
  std::unique_ptr<QnWeightWindowStore> windows;
  std::unique_ptr<QnIStore> importances;
};

// One biasing for each of `threads` threads (at least 1), each with
// algorithm objects of its own, playing the games of MakeWeightWindows,
// MakeImportances or MakeAnalog. With `sharedTables`, the windows or
// importances are looked up, read-only, in one QnWeightWindowTable or
// QnImportanceTable made once from the store and shared by every thread's
// biasing, each through a QnTableCursor of its own; otherwise every thread
// plays a copy of the store of its own (a store's lookups move its cached
// position). The answers are the store's either way, bit for bit. `mesh`
// must outlive the result.
std::vector<std::unique_ptr<Biasing>> MakeThreadBiasings(
    Method method, const VoxelMesh& mesh, const BiasingParameters& parameters,
    Played played, int threads, bool sharedTables);

// A copy of a store, cell by cell, for the same world.
std::unique_ptr<QnWeightWindowStore> CopyWindows(
    const QnWeightWindowStore& store);
std::unique_ptr<QnIStore> CopyImportances(const QnIStore& store);

}  // namespace voidbench

#endif
