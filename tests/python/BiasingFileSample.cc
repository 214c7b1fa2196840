// Writes the example files of docs/biasing-files.md, and a file of names and
// numbers that need care, for the test of the Python reader there.
// Usage: qn-biasing-file-sample <importances> <weight windows> <awkward>
#include <fstream>
#include <iostream>
#include <limits>

#include "QnBiasingFile.hh"
#include "QnIStore.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"

namespace {

// A world holding a shield of three layers (replicas of one volume), a lead
// brick and a zinc blende crystal, members in the order the stores keep them.
struct Geometry {
  // Members are initialised in the order declared, so the logical volumes must stay above the
  // physical volumes built from them.
  QnLogicalVolume worldLV{"World"};
  QnLogicalVolume layerLV{"Layer"};
  QnLogicalVolume brickLV{"Brick"};
  QnLogicalVolume crystalLV{"Crystal"};
  QnVPhysicalVolume world{"World", worldLV};
  QnVPhysicalVolume shield{"Shield", layerLV, &worldLV};
  QnVPhysicalVolume brick{"Lead brick", brickLV, &worldLV};
  QnVPhysicalVolume crystal{"Blende-\xc3\xa4", crystalLV, &worldLV};
  // This volume and those after it serve only the awkward file. They all place brickLV and differ
  // in their names, here one with quotes, a backslash and a hash.
  QnVPhysicalVolume quoted{"say \"hi\" \\ #1", brickLV, &worldLV};
  QnVPhysicalVolume tab{"tab\there", brickLV, &worldLV};
  // The byte 0xff occurs in no valid UTF-8 text, unlike the two-byte character in the crystal's
  // name.
  QnVPhysicalVolume notUtf8{"\xff", brickLV, &worldLV};
  QnVPhysicalVolume unnamed{"", brickLV, &worldLV};
  QnVPhysicalVolume end{"end", brickLV, &worldLV};
};

template <typename Store>
bool Write(const char* path, void (*write)(std::ostream&, const Store&),
           const Store& store) {
  // Binary mode keeps newlines untranslated, so the bytes are the same on every platform.
  std::ofstream out(path, std::ios::binary);
  write(out, store);
  // Closing flushes the buffer, so the test below also catches an error that shows only at the
  // last write, besides a failed open.
  out.close();
  if (out) return true;
  std::cerr << "qn-biasing-file-sample: cannot write " << path << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 marks wrong usage, 1 a file that could not be written.
  if (argc != 4) {
    std::cerr << "usage: qn-biasing-file-sample <importances> <windows> "
                 "<awkward>\n";
    return 2;
  }
  const Geometry g;
  QnIStore importances(g.world);
  importances.AddImportanceGeometryCell(1, g.world, 0);
  importances.AddImportanceGeometryCell(2, g.shield, 0);
  // 4.1 and 8.3 have no exact binary value, unlike the importances 1, 2 and 0.5.
  importances.AddImportanceGeometryCell(4.1, g.shield, 1);
  importances.AddImportanceGeometryCell(8.3, g.shield, 2);
  importances.AddImportanceGeometryCell(0.5, g.brick, 0);
  importances.AddImportanceGeometryCell(1e-3, g.crystal, 0);

  constexpr double kInf = std::numeric_limits<double>::infinity();
  QnWeightWindowStore windows(g.world);
  // The three bounds go with the three weights given for each shield layer, which halve from one
  // layer to the next.
  windows.SetGeneralUpperEnergyBounds({1e-6, 1, 20});
  // The world cell brings a band of its own, without an upper limit, instead of the general
  // bounds.
  windows.AddUpperEboundLowerWeightPairs({g.world, 0}, {{kInf, 0.5}});
  windows.AddLowerWeights({g.shield, 0}, {0.25, 0.25, 0.5});
  windows.AddLowerWeights({g.shield, 1}, {0.125, 0.125, 0.25});
  windows.AddLowerWeights({g.shield, 2}, {0.0625, 0.0625, 0.125});
  // Two bands of the cell's own, the lower one with weight 0.
  windows.AddUpperEboundLowerWeightPairs({g.brick, 0},
                                         {{2.5e-8, 0}, {kInf, 1.5}});
  // A cell added with no bands at all.
  windows.AddUpperEboundLowerWeightPairs({g.crystal, 0}, {});

  QnIStore awkward(g.world);
  // The smallest positive double, a subnormal, together with the lowest int as replica number.
  awkward.AddImportanceGeometryCell(std::numeric_limits<double>::denorm_min(),
                                    g.quoted, std::numeric_limits<int>::min());
  // Negative zero compares equal to 0.0, so only its sign bit shows whether it survived.
  awkward.AddImportanceGeometryCell(-0.0, g.tab,
                                    std::numeric_limits<int>::max());
  awkward.AddImportanceGeometryCell(std::numeric_limits<double>::max(),
                                    g.notUtf8, 0);
  awkward.AddImportanceGeometryCell(0.1, g.unnamed, -1);
  awkward.AddImportanceGeometryCell(3, g.end, 5);

  // The && stops at the first file that fails, leaving the later ones unwritten.
  const bool ok = Write(argv[1], QnWriteImportances, importances) &&
                  Write(argv[2], QnWriteWeightWindows, windows) &&
                  Write(argv[3], QnWriteImportances, awkward);
  return ok ? 0 : 1;
}
