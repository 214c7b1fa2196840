// Reads any text as a weight-windows file of qn-void-benchmark
// (--load-windows) for the mesh of one of its problems, and checks the
// outcome: a refusal (the reader's report, or windows of another mesh) is
// one printable line and leaves nothing loaded; windows taken know every
// voxel, and the file they write reads back to the same windows bit for bit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Problem.hh"
#include "QnBiasingFile.hh"
#include "QnWeightWindowStore.hh"
#include "Run.hh"
#include "VoxelMesh.hh"
#include "support/Check.hh"
#include "support/RecordingReporter.hh"

using qnfuzz::Fail;

namespace {

using qnfuzz::Printable;
using qnfuzz::SameBits;

bool SameWindows(const QnWeightWindowStore& a, const QnWeightWindowStore& b) {
  const QnCellLowerWeightMap& x = a.GetCellLowerWeightMap();
  const QnCellLowerWeightMap& y = b.GetCellLowerWeightMap();
  if (x.size() != y.size()) return false;
  for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
    if (i->first != j->first || i->second.size() != j->second.size()) {
      return false;
    }
    for (auto u = i->second.begin(), v = j->second.begin();
         u != i->second.end(); ++u, ++v) {
      if (!SameBits(u->first, v->first) || !SameBits(u->second, v->second)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The first byte: bits 0-1, the problem (0 and 3 are problem 3); bit 2, 5 cm
// voxels (else 10 cm). The rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const int number = (data[0] & 3) == 0 ? 3 : (data[0] & 3);
  const double side = (data[0] & 4) != 0 ? 5.0 : 10.0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const voidbench::Problem problem(number, voidbench::Case::kScatterer);
  const voidbench::VoxelMesh mesh(problem, side);
  qntest::RecordingReporter reports;
  std::unique_ptr<QnWeightWindowStore> store;
  try {
    store = voidbench::ReadWindows(text, mesh);
  } catch (const std::runtime_error& error) {
    const std::string what = error.what();
    if (what.empty() || !Printable(what)) Fail("refused with: " + what);
    if (what == "the weight windows file was refused" &&
        reports.Reports().size() != 1) {
      Fail("a file the reader refused without one report");
    }
    return 0;
  }
  if (!reports.Reports().empty()) Fail("windows taken after a report");
  for (int v = 0; v < mesh.Voxels(); ++v) {
    if (!store->IsKnown(mesh.Cell(v))) Fail("a voxel without a window");
  }
  if (store->GetCellLowerWeightMap().size() !=
      static_cast<std::size_t>(mesh.Voxels())) {
    Fail("cells beyond the mesh taken");
  }
  std::ostringstream out;
  QnWriteWeightWindows(out, *store);
  const std::unique_ptr<QnWeightWindowStore> again =
      voidbench::ReadWindows(out.str(), mesh);
  if (!SameWindows(*store, *again)) {
    Fail("windows written from windows taken read back otherwise");
  }
  return 0;
}
