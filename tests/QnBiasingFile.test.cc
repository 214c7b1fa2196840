/*
 * Checks the text format that importance stores and weight-window stores are written in and read
 * back from. Helpers turn a store into a string and a string into a store within one Geometry,
 * while a RecordingReporter, which has to be alive around the call, collects the errors. Tables of
 * cases drive the round trips, the reading faults and the refusals at writing; single tests cover
 * exact bytes, handwritten input, line lengths, failing or endless streams and throwing reporters.
 * A refusal is checked for its exact report and for leaving the store empty or the stream
 * unwritten.
 */
#include "QnBiasingFile.hh"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnIStore.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "support/RecordingReporter.hh"

using qntest::RecordingReporter;
using qntest::Report;
using qntest::ReporterThrow;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
// The smallest positive double, a subnormal, while kMinNormal is the smallest one held at full
// precision.
constexpr double kTrue = std::numeric_limits<double>::denorm_min();
constexpr double kMinNormal = std::numeric_limits<double>::min();
// The longest line the reader takes and the writer makes, in bytes, its line end not counted.
constexpr std::size_t kMaxLine = 1048576;

const std::string kImportances = "qngeombias-importances 2\n";
const std::string kWindows = "qngeombias-weight-windows 2\n";

// Origin, code and severity are the same for each fault of the reader and the writer, so the tests
// spell out the description alone.
Report Error(const std::string& description) {
  return {"QnBiasingFile::Error()", "GeomBias0002", QnFatalError, description};
}

// Compares values by representation: == takes 0.0 and -0.0 for equal and a NaN for unequal to
// itself. Copying the bytes avoids the undefined behaviour of reading a double through an integer
// pointer.
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A world with volumes at depths 1 to 3, a logical volume placed twice (its
// daughter is then reached along two paths), two volumes of one name, names
// that need quoting, and volumes outside the world. Members are declared in
// the order their addresses ascend, which is the stores' order.
struct Geometry {
  // The logical volumes stand first because the physical volumes below refer to them, and members
  // are constructed in order of declaration. Moving a member also changes the order of cells in
  // the written files, and with it the expected bytes.
  QnLogicalVolume worldLV{"World"};
  QnLogicalVolume shieldLV{"Shield"};
  QnLogicalVolume coreLV{"Core"};
  QnLogicalVolume pinLV{"Pin"};
  QnLogicalVolume plainLV{"Plain"};
  QnLogicalVolume outsideLV{"Outside"};
  QnVPhysicalVolume world{"World", worldLV};
  QnVPhysicalVolume shield{"Shield", shieldLV, &worldLV};
  QnVPhysicalVolume core{"Core", coreLV, &shieldLV};
  // Shares coreLV with `core`, so the pin has two paths from the world but is one volume. The
  // blank in the name calls for quotes.
  QnVPhysicalVolume coreB{"Core B", coreLV, &shieldLV};
  QnVPhysicalVolume pin{"Pin", pinLV, &coreLV};
  QnVPhysicalVolume spaced{"Lead brick", plainLV, &worldLV};
  QnVPhysicalVolume quoted{"say \"hi\" \\ #1", plainLV, &worldLV};
  QnVPhysicalVolume utf8{"Blende-\xc3\xa4", plainLV, &worldLV};
  // Holds a tab, a control byte, DEL and a byte above ASCII, each of which the writer turns into a
  // \x escape.
  QnVPhysicalVolume control{"tab\there\x01\x7f\xff", plainLV, &worldLV};
  QnVPhysicalVolume unnamed{"", plainLV, &worldLV};
  QnVPhysicalVolume hash{"No#1", plainLV, &worldLV};
  // Bears the keyword of the closing line, so it is told from that line by its quotes alone.
  QnVPhysicalVolume end{"end", plainLV, &worldLV};
  // Shares its name with twinToo in another mother. Neither can be found by name, so reading
  // refuses the name and writing refuses the cell.
  QnVPhysicalVolume twin{"Twin", plainLV, &worldLV};
  QnVPhysicalVolume twinToo{"Twin", plainLV, &shieldLV};
  // Outside the world: unplaced, and named as a volume inside it.
  QnVPhysicalVolume outside{"Outside", outsideLV};
  // Has the name of `shield` but no mother: a check by name alone would take it for a volume of
  // the world.
  QnVPhysicalVolume shadow{"Shield", outsideLV};

  // Every volume of the world that its name finds.
  std::vector<const QnVPhysicalVolume*> Named() const {
    // The twins are left out because their shared name would be refused, and the two volumes
    // outside the world because no lookup within it may find them.
    return {&world,  &shield, &core,    &coreB,   &pin,  &spaced,
            &quoted, &utf8,   &control, &unnamed, &hash, &end};
  }
};

// For stores that must be accepted, since a refusal marks the stream as failed. Tests of refusals
// call the writer on a stream of their own.
std::string WriteImportances(const QnIStore& store) {
  std::ostringstream out;
  QnWriteImportances(out, store);
  EXPECT_TRUE(out.good());
  return out.str();
}

std::string WriteWindows(const QnWeightWindowStore& store) {
  std::ostringstream out;
  QnWriteWeightWindows(out, store);
  EXPECT_TRUE(out.good());
  return out.str();
}

// The stream ends with the call; tests that look at its state afterwards build one themselves.
bool ReadImportances(const std::string& text, QnIStore& store) {
  std::istringstream in(text);
  return QnReadImportances(in, store);
}

bool ReadWindows(const std::string& text, QnWeightWindowStore& store) {
  std::istringstream in(text);
  return QnReadWeightWindows(in, store);
}

// ---------------------------------------------------------------------------
// Round trips: every lookup bit-identical, the same bytes every time.

struct ImportanceCase {
  const char* what;
  // Fills an empty store whose world is that of the Geometry passed along.
  std::function<void(const Geometry&, QnIStore&)> fill;
};

const ImportanceCase kImportanceCases[] = {
    {"empty", [](const Geometry&, QnIStore&) {}},
    {"plain",
     [](const Geometry& g, QnIStore& s) {
       s.AddImportanceGeometryCell(1, g.world, 0);
       s.AddImportanceGeometryCell(2.028, g.shield, 0);
       s.AddImportanceGeometryCell(4.112784, g.shield, 1);
       s.AddImportanceGeometryCell(8, g.pin, 7);
     }},
    {"awkward doubles",
     [](const Geometry& g, QnIStore& s) {
       // Values that show a lossy conversion: both zeros, subnormals and the step up to normal
       // numbers, decimals with no exact double, and the extremes. 9007199254740993 is 2^53 + 1
       // and is already rounded to 2^53 in the source; 1 + 2^-52 takes 17 significant digits to
       // come back.
       const double values[] = {0.0,
                                -0.0,
                                kTrue,
                                3 * kTrue,
                                kMinNormal - kTrue,
                                kMinNormal,
                                0.1,
                                1.0 / 3,
                                2.0 / 3,
                                1e22,
                                1e23,
                                123456789012345680.0,
                                9007199254740993.0,
                                kMax,
                                std::nextafter(1.0, 2.0)};
       int replica = 0;
       for (const double v : values) {
         // A replica number of its own for each value lets one store hold them all.
         s.AddImportanceGeometryCell(v, g.core, replica++);
       }
     }},
    {"replica extremes",
     [](const Geometry& g, QnIStore& s) {
       // INT_MIN and INT_MAX are further apart than an int can count, so an ordering or a
       // neighbour test that subtracted them as ints would overflow here.
       for (const int r : {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX}) {
         s.AddImportanceGeometryCell(r == 0 ? 1 : 0.5, g.coreB, r);
       }
     }},
    {"every name",
     [](const Geometry& g, QnIStore& s) {
       double importance = 1;
       for (const QnVPhysicalVolume* v : g.Named()) {
         // Doubling gives each volume another importance, so two names resolved the wrong way
         // round would show up as a difference.
         s.AddImportanceGeometryCell(importance *= 2, *v, 3);
       }
     }},
};

// Equal sizes, together with each expected cell being found, mean that the two stores hold the
// same cells. The values are read through GetImportance, so the lookup is tested along with the
// map.
void ExpectSameImportances(const QnIStore& expected, const QnIStore& found,
                           const char* what) {
  const QnCellImportanceMap& e = expected.GetCellImportanceMap();
  const QnCellImportanceMap& f = found.GetCellImportanceMap();
  ASSERT_EQ(e.size(), f.size()) << what;
  for (const auto& [cell, importance] : e) {
    // A fatal assertion leaves only this helper; the calling test goes on with its next steps.
    ASSERT_TRUE(f.count(cell)) << what << ": " << cell;
    EXPECT_EQ(Bits(found.GetImportance(cell)), Bits(importance))
        << what << ": " << cell;
  }
}

TEST(BiasingFileTest, ImportancesRoundTrip) {
  for (const ImportanceCase& c : kImportanceCases) {
    const Geometry g;
    QnIStore original(g.world);
    c.fill(g, original);
    const std::string text = WriteImportances(original);
    // Writing must not alter the store or depend on what was written before, so a second pass
    // yields the same text.
    EXPECT_EQ(WriteImportances(original), text) << c.what;

    RecordingReporter reporter;
    // The loaded store gets the same world object, not an equal one, because cells are told apart
    // by the address of their volume.
    QnIStore loaded(g.world);
    EXPECT_TRUE(ReadImportances(text, loaded)) << c.what << "\n" << text;
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{}) << c.what;
    ExpectSameImportances(original, loaded, c.what);
    // Closes the circle: text to store to text has to return the same bytes, which also fixes the
    // order of the cells.
    EXPECT_EQ(WriteImportances(loaded), text) << c.what;
  }
}

struct WindowCase {
  const char* what;
  std::function<void(const Geometry&, QnWeightWindowStore&)> fill;
};

const WindowCase kWindowCases[] = {
    {"empty", [](const Geometry&, QnWeightWindowStore&) {}},
    {"general bounds",
     [](const Geometry& g, QnWeightWindowStore& s) {
       s.SetGeneralUpperEnergyBounds({1e-3, 1, 20});
       s.AddLowerWeights({g.world, 0}, {1, 0.5, 0.25});
       s.AddLowerWeights({g.shield, 0}, {0.1, 0.2, 0.3});
       // A weight of zero and one of minus zero are both valid and have to keep their signs; a
       // third has no exact decimal.
       s.AddLowerWeights({g.shield, 1}, {0, -0.0, 1.0 / 3});
     }},
    {"own bounds",
     [](const Geometry& g, QnWeightWindowStore& s) {
       // An infinite upper bound is valid and holds each finite energy.
       s.AddUpperEboundLowerWeightPairs({g.pin, 0}, {{kInf, 0.5}});
       s.AddUpperEboundLowerWeightPairs(
           {g.pin, 1}, {{-kMax, 1}, {-1, 2}, {-0.0, 3}, {kTrue, 4}});
       s.AddUpperEboundLowerWeightPairs(
           {g.pin, 2}, {{kMinNormal, kTrue}, {0.1, kMax}, {kMax, 0.1}});
       // A cell without bands is still a registered cell, so it has to keep a line in the file.
       s.AddUpperEboundLowerWeightPairs({g.pin, 3}, {});
     }},
    {"mixed, with a short list of weights",
     [](const Geometry& g, QnWeightWindowStore& s) {
       // Cells paired with general bounds and cells with their own are stored alike, so the file
       // does not tell them apart. The single weight 0.75 leaves replica 2 with just the band
       // 1:0.75.
       s.SetGeneralUpperEnergyBounds({1, 2, 3});
       s.AddLowerWeights({g.core, 0}, {0.5, 0.25, 0.125});
       s.AddUpperEboundLowerWeightPairs({g.core, 1}, {{10, 1}, {kInf, 2}});
       s.AddLowerWeights({g.core, 2}, {0.75});  // reported: one band
       s.AddLowerWeights({g.core, 3}, {});      // reported: no band
     }},
    {"a -0 bound after a 0",
     [](const Geometry& g, QnWeightWindowStore& s) {
       // Three cells whose bounds compare equal although the middle one has its sign bit set. A
       // writer that reused the text of the previous bound after an == test would print 0 for -0.
       s.AddUpperEboundLowerWeightPairs({g.pin, 0}, {{0.0, 1}});
       s.AddUpperEboundLowerWeightPairs({g.pin, 1}, {{-0.0, 2}});
       s.AddUpperEboundLowerWeightPairs({g.pin, 2}, {{0.0, 3}});
     }},
    {"replica extremes",
     [](const Geometry& g, QnWeightWindowStore& s) {
       // One band each, with different weights, so that mixing up the two extreme replicas would
       // show.
       s.AddUpperEboundLowerWeightPairs({g.coreB, INT_MIN}, {{1, 1}});
       s.AddUpperEboundLowerWeightPairs({g.coreB, INT_MAX}, {{1, 2}});
     }},
    {"every name",
     [](const Geometry& g, QnWeightWindowStore& s) {
       double weight = 1;
       for (const QnVPhysicalVolume* v : g.Named()) {
         // Dividing by three gives each volume another weight, and one with no short decimal form.
         s.AddUpperEboundLowerWeightPairs({*v, -3}, {{kInf, weight /= 3}});
       }
     }},
};

// Looks the store up at every band edge, just below it, and at the extremes.
std::vector<std::uint64_t> Lookups(const QnWeightWindowStore& store,
                                   const QnCellLowerWeightMap& cells) {
  std::vector<std::uint64_t> found;
  for (const auto& [cell, bands] : cells) {
    // Even an infinite bound does not exceed an infinite energy, and no bound exceeds a NaN, so
    // these two miss in each cell and return -1 with a report.
    std::vector<double> energies = {-kInf, -kMax, 0, kMax, kInf, kNaN};
    for (const auto& band : bands) {
      energies.push_back(band.first);
      // Bounds are exclusive, so the two energies fall on either side of an edge. With bands 1:a
      // and 10:b, the energy 1 gets b and the double just below it gets a.
      energies.push_back(std::nextafter(band.first, -kInf));
    }
    for (const double e : energies) {
      // Stored as bits, so a weight of -0.0 does not pass for 0.0.
      found.push_back(Bits(store.GetLowerWeight(cell, e)));
    }
  }
  return found;
}

// Compares the maps first, bit by bit, and then the answers of GetLowerWeight, including the
// reports that misses cause.
void ExpectSameWindows(const QnWeightWindowStore& expected,
                       const QnWeightWindowStore& found, const char* what) {
  const QnCellLowerWeightMap& e = expected.GetCellLowerWeightMap();
  const QnCellLowerWeightMap& f = found.GetCellLowerWeightMap();
  ASSERT_EQ(e.size(), f.size()) << what;
  for (const auto& [cell, bands] : e) {
    ASSERT_TRUE(f.count(cell)) << what << ": " << cell;
    const std::map<double, double>& loaded = f.at(cell);
    ASSERT_EQ(loaded.size(), bands.size()) << what << ": " << cell;
    // Walks both band maps in step; the sizes were asserted equal just before, so this iterator
    // cannot run past the end.
    auto it = loaded.begin();
    for (const auto& band : bands) {
      // Bounds need the bit comparison as much as weights, since the map itself treats 0.0 and
      // -0.0 as one key.
      EXPECT_EQ(Bits(it->first), Bits(band.first)) << what << ": " << cell;
      EXPECT_EQ(Bits(it->second), Bits(band.second)) << what << ": " << cell;
      ++it;
    }
  }
  // Misses report on both sides alike.
  RecordingReporter reporter;
  const std::vector<std::uint64_t> wanted = Lookups(expected, e);
  const std::vector<Report> wantedReports = reporter.Reports();
  // Cleared between the two passes, so the second list of reports starts from nothing and can be
  // compared as a whole.
  reporter.Clear();
  // Both passes walk the cells of their own store, which come in the same order because both maps
  // are keyed on the same volumes.
  EXPECT_EQ(Lookups(found, e), wanted) << what;
  EXPECT_EQ(reporter.Reports(), wantedReports) << what;
}

TEST(BiasingFileTest, WeightWindowsRoundTrip) {
  for (const WindowCase& c : kWindowCases) {
    const Geometry g;
    QnWeightWindowStore original(g.world);
    {
      // Confined to a block of its own, so that these reports do not reach the reporter that has
      // to stay empty while the file is read.
      RecordingReporter quiet;  // the short lists of weights are reported
      c.fill(g, original);
    }
    const std::string text = WriteWindows(original);
    EXPECT_EQ(WriteWindows(original), text) << c.what;

    RecordingReporter reporter;
    QnWeightWindowStore loaded(g.world);
    EXPECT_TRUE(ReadWindows(text, loaded)) << c.what << "\n" << text;
    // Checked before the comparison below, whose lookups miss on purpose.
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{}) << c.what;
    ExpectSameWindows(original, loaded, c.what);
    EXPECT_EQ(WriteWindows(loaded), text) << c.what;
  }
}

// The bytes themselves, for a store of each kind.
TEST(BiasingFileTest, WritesTheFormat) {
  const Geometry g;
  QnIStore importances(g.world);
  importances.AddImportanceGeometryCell(1, g.world, 0);
  importances.AddImportanceGeometryCell(2.028, g.shield, 1);
  // Added after replica 1 but written before it: the file follows the order of the store, not that
  // of insertion.
  importances.AddImportanceGeometryCell(-0.0, g.shield, -2);
  importances.AddImportanceGeometryCell(1e-300, g.spaced, 0);
  importances.AddImportanceGeometryCell(0.1, g.quoted, 0);
  // 5e-324 is the shortest decimal that reads back as the smallest subnormal; the writer prints no
  // more digits than a value needs.
  importances.AddImportanceGeometryCell(5e-324, g.utf8, 0);
  importances.AddImportanceGeometryCell(1e22, g.control, 0);
  importances.AddImportanceGeometryCell(123456, g.unnamed, 0);
  importances.AddImportanceGeometryCell(3, g.hash, 0);
  // Without quotes this cell's line would read as the closing line with a count of 7.
  importances.AddImportanceGeometryCell(4, g.end, 7);
  // Covers each kind of name. Quotes appear for blanks, quotes, backslashes, #, control bytes,
  // bytes above ASCII, the empty name and the word end. The last line gives the number of cells,
  // here 10, without the header and the column comment.
  EXPECT_EQ(WriteImportances(importances),
            "qngeombias-importances 2\n"
            "# volume replica importance\n"
            "World 0 1\n"
            "Shield -2 -0\n"
            "Shield 1 2.028\n"
            "\"Lead brick\" 0 1e-300\n"
            "\"say \\\"hi\\\" \\\\ #1\" 0 0.1\n"
            "\"Blende-\\xc3\\xa4\" 0 5e-324\n"
            "\"tab\\x09here\\x01\\x7f\\xff\" 0 1e+22\n"
            "\"\" 0 123456\n"
            "\"No#1\" 0 3\n"
            "\"end\" 7 4\n"
            "end 10\n");

  QnWeightWindowStore windows(g.world);
  windows.SetGeneralUpperEnergyBounds({0.5, 10});
  windows.AddLowerWeights({g.shield, 0}, {0.25, 0.125});
  windows.AddUpperEboundLowerWeightPairs({g.core, 4},
                                         {{-1.5, 0}, {1e-7, 3}, {kInf, 1}});
  windows.AddUpperEboundLowerWeightPairs({g.pin, 0}, {});
  // Bands follow on one line in ascending order of their bounds, an infinite bound is spelled inf,
  // and the pin without bands has just its name and replica number.
  EXPECT_EQ(WriteWindows(windows),
            "qngeombias-weight-windows 2\n"
            "# volume replica upper-energy-bound:lower-weight ...\n"
            "Shield 0 0.5:0.25 10:0.125\n"
            "Core 4 -1.5:0 1e-07:3 inf:1\n"
            "Pin 0\n"
            "end 3\n");
  // An empty store still yields a complete file with a count of zero, so it can be told from one
  // cut off after the header.
  EXPECT_EQ(WriteWindows(QnWeightWindowStore(g.world)),
            "qngeombias-weight-windows 2\n"
            "# volume replica upper-energy-bound:lower-weight ...\n"
            "end 0\n");
}

// ---------------------------------------------------------------------------
// Reading what people write by hand.

TEST(BiasingFileTest, ReadsHandWrittenFiles) {
  const Geometry g;
  RecordingReporter reporter;
  QnIStore importances(g.world);
  // Shows what the reader forgives: comments and blank lines, tabs, leading blanks, line ends with
  // and without a carriage return, upper-case hex digits, and numbers such as .25 and 1. without a
  // digit on one side. The UTF-8 name is given once escaped and once raw, and both find the same
  // volume. A quoted "end" is a cell, while the bare word closes the list of 7 cells.
  EXPECT_TRUE(
      ReadImportances("qngeombias-importances 2   # written by hand\r\n"
                      "\n"
                      "   # a comment line, then blanks and tabs\r\n"
                      "\t  \n"
                      "\tWorld\t0\t1.5   # a comment after the fields\n"
                      "\"Shield\" 1 2e0\r\n"
                      "\"Blende-\\xC3\\xA4\" -4 .25\n"
                      "Blende-\xc3\xa4 4 1.\n"
                      "\"say \\\"hi\\\" \\\\ #1\" 0 7\n"
                      "Pin 0 -0\n"
                      "\"end\" 3 9   # a volume named end\n"
                      "end 7   # the closing line, then comments and blanks\n"
                      "# the end\r\n"
                      "\t\n",
                      importances));
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  const QnCellImportanceMap expected = {
      {{g.world, 0}, 1.5}, {{g.shield, 1}, 2}, {{g.utf8, -4}, 0.25},
      {{g.utf8, 4}, 1},    {{g.quoted, 0}, 7}, {{g.pin, 0}, -0.0},
      {{g.end, 3}, 9},
  };
  // Together with the loop below this rules out extra cells, which a check of the expected ones
  // alone would miss.
  EXPECT_EQ(importances.GetCellImportanceMap().size(), 7u);
  for (const auto& [cell, importance] : expected) {
    // By bits, because the pin was given as -0, which is accepted as a value that is not negative.
    EXPECT_EQ(Bits(importances.GetImportance(cell)), Bits(importance)) << cell;
  }

  QnWeightWindowStore windows(g.world);
  // Several tabs may separate bands, infinity may be written out in capitals, and the closing line
  // may be indented.
  EXPECT_TRUE(
      ReadWindows("qngeombias-weight-windows 2\n"
                  "Shield 0 1:0.5\t\t10:0.25 INFINITY:1 # three bands\n"
                  "Pin 2   # no band\n"
                  "\tend\t2\n",
                  windows));
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  const QnCellLowerWeightMap bands = {
      {{g.shield, 0}, {{1, 0.5}, {10, 0.25}, {kInf, 1}}},
      {{g.pin, 2}, {}},
  };
  EXPECT_EQ(windows.GetCellLowerWeightMap(), bands);
}

TEST(BiasingFileTest, NamesAreLookedUpInTheStoresWorld) {
  const Geometry g;
  RecordingReporter reporter;
  // The world itself, a depth of 3 (the pin, reached along two paths as its
  // logical volume is placed twice), and a name that a volume outside the
  // world shares.
  QnIStore store(g.world);
  // A volume reached along two paths counts once, so the pin is not ambiguous. The shield is found
  // because its namesake has no place in this world.
  EXPECT_TRUE(ReadImportances(kImportances + "World 0 1\n"
                                             "Pin 0 2\n"
                                             "Shield 0 3\n"
                                             "end 3\n",
                              store));
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  const QnCellImportanceMap expected = {
      {{g.world, 0}, 1}, {{g.pin, 0}, 2}, {{g.shield, 0}, 3}};
  EXPECT_EQ(store.GetCellImportanceMap(), expected);

  // Within another world, the same names find that world's volumes.
  QnIStore outside(g.outside);
  // Here the volume that the other tests keep outside is the world itself, so its name now
  // resolves.
  EXPECT_TRUE(ReadImportances(kImportances + "Outside 5 1\nend 1\n", outside));
  EXPECT_EQ(outside.GetCellImportanceMap(),
            (QnCellImportanceMap{{{g.outside, 5}, 1}}));
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// The general bounds are not in the file; a loaded store keeps its own.
TEST(BiasingFileTest, ReadingLeavesTheGeneralBoundsAlone) {
  const Geometry g;
  QnWeightWindowStore store(g.world);
  store.SetGeneralUpperEnergyBounds({1, 2});
  RecordingReporter reporter;
  EXPECT_TRUE(ReadWindows(kWindows + "Shield 0 5:1\nend 1\n", store));
  // Takes two weights without a report only because the bounds 1 and 2 are still set. The shield
  // keeps its own bound of 5.
  store.AddLowerWeights({g.core, 0}, {0.5, 0.25});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  const QnCellLowerWeightMap expected = {{{g.shield, 0}, {{5, 1}}},
                                         {{g.core, 0}, {{1, 0.5}, {2, 0.25}}}};
  EXPECT_EQ(store.GetCellLowerWeightMap(), expected);
}

// ---------------------------------------------------------------------------
// Faults: one report naming the line and the fault, nothing registered.

struct Fault {
  // A whole file, header included unless the header is the fault.
  std::string text;
  std::string description;
};

// Overloads on the type of store, here and for Empty, let one template run both fault tables.
bool Read(const std::string& text, QnIStore& store) {
  return ReadImportances(text, store);
}
bool Read(const std::string& text, QnWeightWindowStore& store) {
  return ReadWindows(text, store);
}
bool Empty(const QnIStore& store) {
  return store.GetCellImportanceMap().empty();
}
bool Empty(const QnWeightWindowStore& store) {
  return store.GetCellLowerWeightMap().empty();
}

// Runs each text against a fresh store and expects false, exactly one report and no cell
// registered, not even those of good lines before the fault. The store type is named by the
// caller; the length of the table is deduced from the array.
template <typename Store, std::size_t N>
void ExpectRefusedWhole(const Fault (&faults)[N], const std::string& caller) {
  for (const Fault& f : faults) {
    const Geometry g;
    RecordingReporter reporter;
    Store store(g.world);
    EXPECT_FALSE(Read(f.text, store)) << f.description;
    EXPECT_EQ(reporter.Reports(),
              std::vector<Report>{Error(caller + f.description)});
    EXPECT_TRUE(Empty(store)) << f.description;
  }
}

const std::string kImportancesExpected =
    "; expected \"qngeombias-importances 2\".";

const Fault kImportanceFaults[] = {
    // Header and version.
    {"", "Line 1: no header" + kImportancesExpected},
    {"# comment first\n" + kImportances,
     "Line 1: no header" + kImportancesExpected},
    {"\n" + kImportances, "Line 1: no header" + kImportancesExpected},
    {"hello 1\n", "Line 1: unknown format \"hello\"" + kImportancesExpected},
    {kWindows, "Line 1: a file of weight windows" + kImportancesExpected},
    {"qngeombias-weight-windows 1\n",
     "Line 1: a file of weight windows" + kImportancesExpected},
    {"\"qngeombias-importances\" 1\n",
     "Line 1: unknown format \"\\\"qngeombias-importances\\\"\"" +
         kImportancesExpected},
    {"qngeombias-importances\n",
     "Line 1: missing version" + kImportancesExpected},
    {"qngeombias-importances #1\n",
     "Line 1: missing version" + kImportancesExpected},
    {"qngeombias-importances 3\n",
     "Line 1: unsupported version \"3\"" + kImportancesExpected},
    // A file of 1.1.0, which has no closing line.
    {"qngeombias-importances 1\nShield 0 1\n",
     "Line 1: unsupported version \"1\"" + kImportancesExpected},
    {"qngeombias-importances 1.0\n",
     "Line 1: unsupported version \"1.0\"" + kImportancesExpected},
    {"qngeombias-importances 2 x\n",
     "Line 1: unexpected \"x\" after the version."},
    // Replica numbers.
    {kImportances + "Shield\n", "Line 2: missing replica number."},
    {kImportances + "Shield # 0 1\n", "Line 2: missing replica number."},
    {kImportances + "Shield x 1\n", "Line 2: malformed replica number \"x\"."},
    {kImportances + "Shield 1.5 1\n",
     "Line 2: malformed replica number \"1.5\"."},
    {kImportances + "Shield +1 1\n",
     "Line 2: malformed replica number \"+1\"."},
    {kImportances + "Shield 0x1 1\n",
     "Line 2: malformed replica number \"0x1\"."},
    {kImportances + "Shield 2147483648 1\n",
     "Line 2: replica number \"2147483648\" out of range."},
    {kImportances + "Shield -2147483649 1\n",
     "Line 2: replica number \"-2147483649\" out of range."},
    // Importances.
    {kImportances + "Shield 0\n", "Line 2: missing importance."},
    {kImportances + "Shield 0 abc\n", "Line 2: malformed importance \"abc\"."},
    {kImportances + "Shield 0 1,5\n", "Line 2: malformed importance \"1,5\"."},
    {kImportances + "Shield 0 +1\n", "Line 2: malformed importance \"+1\"."},
    {kImportances + "Shield 0 1e\n", "Line 2: malformed importance \"1e\"."},
    {kImportances + "Shield 0 1e400\n",
     "Line 2: importance \"1e400\" out of range."},
    {kImportances + "Shield 0 1e400x\n",
     "Line 2: malformed importance \"1e400x\"."},
    {kImportances + "Shield 0 1e-400\n",
     "Line 2: importance \"1e-400\" out of range."},
    {kImportances + "Shield 0 inf\n",
     "Line 2: importance \"inf\" is not finite."},
    {kImportances + "Shield 0 -inf\n",
     "Line 2: importance \"-inf\" is not finite."},
    {kImportances + "Shield 0 nan\n",
     "Line 2: importance \"nan\" is not finite."},
    {kImportances + "Shield 0 -1\n", "Line 2: importance \"-1\" is negative."},
    {kImportances + "Shield 0 -5e-324\n",
     "Line 2: importance \"-5e-324\" is negative."},
    {kImportances + "Shield 0 1 2\n",
     "Line 2: unexpected \"2\" after the importance."},
    // Names.
    {kImportances + "Nowhere 0 1\n",
     "Line 2: no volume named \"Nowhere\" in the store's world."},
    {kImportances + "Outside 0 1\n",
     "Line 2: no volume named \"Outside\" in the store's world."},
    {kImportances + "shield 0 1\n",
     "Line 2: no volume named \"shield\" in the store's world."},
    {kImportances + "Twin 0 1\n",
     "Line 2: more than one volume named \"Twin\" in the store's world."},
    {kImportances + "\"Shield 0 1\n", "Line 2: unterminated quoted name."},
    {kImportances + "\"Shield\\\" 0 1\n", "Line 2: unterminated quoted name."},
    {kImportances + "\"Shi\\qeld\" 0 1\n",
     "Line 2: bad escape \"\\\\q\" in a quoted name."},
    {kImportances + "\"Shi\\x4\" 0 1\n",
     "Line 2: bad escape \"\\\\x\" in a quoted name."},
    {kImportances + "\"Shi\x01"
                    "eld\" 0 1\n",
     "Line 2: control byte \"\\x01\" in a quoted name."},
    {kImportances + "\"Shi\teld\" 0 1\n",
     "Line 2: control byte \"\\x09\" in a quoted name."},
    {kImportances + "Shi\"eld 0 1\n",
     "Line 2: unquoted name \"Shi\\\"eld\" holds a quote, a backslash or a "
     "control byte."},
    {kImportances + "Shi\\eld 0 1\n",
     "Line 2: unquoted name \"Shi\\\\eld\" holds a quote, a backslash or a "
     "control byte."},
    {kImportances + "Shi\x7f"
                    "eld 0 1\n",
     "Line 2: unquoted name \"Shi\\x7feld\" holds a quote, a backslash or a "
     "control byte."},
    {kImportances + "\"Shield\"0 1\n",
     "Line 2: no blank after the quoted name."},
    // Lines count comments and blank lines; a long input is cut short, one
    // of 40 bytes is not.
    {kImportances + std::string(40, 'x') + " 0 1\n",
     "Line 2: no volume named \"" + std::string(40, 'x') +
         "\" in the store's world."},
    {kImportances + std::string(41, 'x') + " 0 1\n",
     "Line 2: no volume named \"" + std::string(40, 'x') +
         "...\" in the store's world."},
    {kImportances + "# comment\n\nWorld 0 1\n" + std::string(50, 'x') +
         " 0 1\n",
     "Line 5: no volume named "
     "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" in the store's world."},
    // Cells given twice, and before a later fault.
    {kImportances + "Shield 0 1\nCore 0 1\nShield 0 2\n",
     "Line 4: cell \"Shield\" 0 given twice, first on line 2."},
    {kImportances + "Core 0 1\nCore 0 2\nCore 0 3\nPin 0 1\nPin 0 1\n",
     "Line 3: cell \"Core\" 0 given twice, first on line 2."},
    {kImportances + "Pin 0 1\nPin 0 1\nCore 0 1\nCore 0 1\n",
     "Line 3: cell \"Pin\" 0 given twice, first on line 2."},
    {kImportances + "Shield 0 1\n\"Shield\" 0 2\nShield x\n",
     "Line 3: cell \"Shield\" 0 given twice, first on line 2."},
    {kImportances + "Shield 0 1\nShield 0 -1\n",
     "Line 3: cell \"Shield\" 0 given twice, first on line 2."},
    {kImportances + "Shield x 1\nShield 0 1\nShield 0 1\n",
     "Line 2: malformed replica number \"x\"."},
    {kImportances + "Pin 0 1\nPin 1 1\nCore 5 1\nPin 1 1\nend 4\n",
     "Line 5: cell \"Pin\" 1 given twice, first on line 3."},
    {kImportances + "World 0 1\nWorld 0 1\nend 1\n",
     "Line 3: cell \"World\" 0 given twice, first on line 2."},
    // The closing line.
    {kImportances, "Line 2: no closing line; expected \"end 0\"."},
    {kImportances + "Shield 0 1\n# end 1\n\n",
     "Line 5: no closing line; expected \"end 1\"."},
    {kImportances + "Shield 0 1\nCore 0 1\nend 1\n",
     "Line 4: cell count \"1\", but the file has 2 cells."},
    {kImportances + "Shield 0 1\nend 2\n",
     "Line 3: cell count \"2\", but the file has 1 cell."},
    {kImportances + "end 0x0\n", "Line 2: malformed cell count \"0x0\"."},
    {kImportances + "end -0\n", "Line 2: malformed cell count \"-0\"."},
    {kImportances + "end +0\n", "Line 2: malformed cell count \"+0\"."},
    {kImportances + "end # 0\n", "Line 2: missing cell count."},
    {kImportances + "end 18446744073709551616\n",
     "Line 2: cell count \"18446744073709551616\" out of range."},
    {kImportances + "end 0 0\n",
     "Line 2: unexpected \"0\" after the cell count."},
    {kImportances + "end 0\nend 0\n",
     "Line 3: unexpected \"end\" after the closing line."},
    {kImportances + "end 0\n\n# more\nShield 0 1\n",
     "Line 5: unexpected \"Shield\" after the closing line."},
    {kImportances + "Shield 0 1\nend 1\n" + kImportances + "end 0\n",
     "Line 4: unexpected \"qngeombias-importances\" after the closing line."},
    // A last line without its line end: the file is cut short.
    {"qngeombias-importances 2", "Line 1: no line end; the file is truncated."},
    {kImportances + "Shield 0 1",
     "Line 2: no line end; the file is truncated."},
    {kImportances + "Shield 0 1\nend 1",
     "Line 3: no line end; the file is truncated."},
    {kImportances + "Shield 0 1\nend 1\r",
     "Line 3: no line end; the file is truncated."},
    {kImportances + "Shield 0 1\nend 1\n ",
     "Line 4: no line end; the file is truncated."},
    {kImportances + "Shield 0 1\nend 1\n# the end",
     "Line 4: no line end; the file is truncated."},
    {kImportances + "Shield 0 x1",
     "Line 2: no line end; the file is truncated."},
    // Line lengths.
    {kImportances + "Shield 0 1 " + std::string(kMaxLine, '#') + "\n",
     "Line 2: longer than 1048576 bytes."},
    {kImportances + "World 0 1\nShield 0 " + std::string(kMaxLine - 8, '1'),
     "Line 3: longer than 1048576 bytes."},
    {"qngeombias-importances 1 #" + std::string(kMaxLine, ' '),
     "Line 1: longer than 1048576 bytes."},
};

TEST(BiasingFileTest, ImportanceFaultsAreRefusedWhole) {
  ExpectRefusedWhole<QnIStore>(kImportanceFaults, "QnReadImportances() - ");
}

const std::string kWindowsExpected =
    "; expected \"qngeombias-weight-windows 2\".";

// A blank ends a band, so in "10 : 1" the 10 stands without a weight. The first colon splits a
// band, so "1:1:1" has the lower weight "1:1". Bounds have to rise strictly and compare as
// numbers, so -0 after 0 is refused. An infinite bound is allowed, an infinite weight is not.
// Trailing characters make a number malformed even where its value is out of range too, as in
// 1e400x.
const Fault kWindowFaults[] = {
    {"", "Line 1: no header" + kWindowsExpected},
    {kImportances, "Line 1: a file of importances" + kWindowsExpected},
    {"qngeombias-weight-windows\n",
     "Line 1: missing version" + kWindowsExpected},
    {"qngeombias-weight-windows 0\n",
     "Line 1: unsupported version \"0\"" + kWindowsExpected},
    {kWindows + "Shield 1e3 1:1\n",
     "Line 2: malformed replica number \"1e3\"."},
    {kWindows + "Shield 0 10\n", "Line 2: band \"10\" has no lower weight."},
    {kWindows + "Shield 0 10:\n", "Line 2: band \"10:\" has no lower weight."},
    {kWindows + "Shield 0 1:1 10 : 1\n",
     "Line 2: band \"10\" has no lower weight."},
    {kWindows + "Shield 0 :1\n", "Line 2: missing upper bound."},
    {kWindows + "Shield 0 x:1\n", "Line 2: malformed upper bound \"x\"."},
    {kWindows + "Shield 0 1e400:1\n",
     "Line 2: upper bound \"1e400\" out of range."},
    {kWindows + "Shield 0 1e400x:1\n",
     "Line 2: malformed upper bound \"1e400x\"."},
    {kWindows + "Shield 0 1:1e400x\n",
     "Line 2: malformed lower weight \"1e400x\"."},
    {kWindows + "Shield 0 nan:1\n",
     "Line 2: upper bound \"nan\" is neither a finite number nor inf."},
    {kWindows + "Shield 0 -inf:1\n",
     "Line 2: upper bound \"-inf\" is neither a finite number nor inf."},
    {kWindows + "Shield 0 2:1 1:1\n",
     "Line 2: upper bound \"1\" is not above the one before it."},
    {kWindows + "Shield 0 1:1 1:2\n",
     "Line 2: upper bound \"1\" is not above the one before it."},
    {kWindows + "Shield 0 0:1 -0:2\n",
     "Line 2: upper bound \"-0\" is not above the one before it."},
    {kWindows + "Shield 0 inf:1 inf:2\n",
     "Line 2: upper bound \"inf\" is not above the one before it."},
    {kWindows + "Shield 0 1:x\n", "Line 2: malformed lower weight \"x\"."},
    {kWindows + "Shield 0 1:1:1\n", "Line 2: malformed lower weight \"1:1\"."},
    {kWindows + "Shield 0 1:1e-400\n",
     "Line 2: lower weight \"1e-400\" out of range."},
    {kWindows + "Shield 0 1:inf\n",
     "Line 2: lower weight \"inf\" is not finite."},
    {kWindows + "Shield 0 1:nan\n",
     "Line 2: lower weight \"nan\" is not finite."},
    {kWindows + "Shield 0 1:-1\n", "Line 2: lower weight \"-1\" is negative."},
    {kWindows + "Pin 0\nPin 0 1:1\n",
     "Line 3: cell \"Pin\" 0 given twice, first on line 2."},
    {kWindows + "Nowhere 0 1:1\n",
     "Line 2: no volume named \"Nowhere\" in the store's world."},
    {kWindows + "Shield 0 " + std::string(kMaxLine, '1') + ":1\n",
     "Line 2: longer than 1048576 bytes."},
    {kWindows + "Pin 0\nPin 1 1:1\n",
     "Line 4: no closing line; expected \"end 2\"."},
    {kWindows + "Pin 0\nend 2\n",
     "Line 3: cell count \"2\", but the file has 1 cell."},
    {kWindows + "Shield 0 1:0.5\nend 1\nPin 0\n",
     "Line 4: unexpected \"Pin\" after the closing line."},
    {kWindows + "Shield 0 1:0.5 10:0.2",
     "Line 2: no line end; the file is truncated."},
};

TEST(BiasingFileTest, WeightWindowFaultsAreRefusedWhole) {
  ExpectRefusedWhole<QnWeightWindowStore>(kWindowFaults,
                                          "QnReadWeightWindows() - ");
}

// The bound itself: a line of exactly 1 MiB, without its line end, is read.
TEST(BiasingFileTest, ALineOfTheBoundIsRead) {
  const Geometry g;
  RecordingReporter reporter;
  // These 12 bytes are padded with # to the full 1048576. The value stands before the comment, so
  // the line is a valid cell.
  const std::string line = "Shield 0 1 #";
  for (const char* end : {"\n", "\r\n"}) {
    // A new store for each line end, since a store that already holds cells is refused. The pass
    // with \r\n shows that the carriage return does not count towards the bound.
    QnIStore store(g.world);
    EXPECT_TRUE(ReadImportances(kImportances + line +
                                    std::string(kMaxLine - line.size(), '#') +
                                    end + "end 1" + end,
                                store))
        << end;
    EXPECT_EQ(store.GetCellImportanceMap().size(), 1u);
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST(BiasingFileTest, AStoreThatIsNotEmptyIsRefused) {
  const Geometry g;
  QnIStore importances(g.world);
  importances.AddImportanceGeometryCell(3, g.core, 0);
  QnWeightWindowStore windows(g.world);
  windows.AddUpperEboundLowerWeightPairs({g.core, 0}, {{1, 1}});

  RecordingReporter reporter;
  // The text has no closing line either, yet the report is about the store: that check comes
  // before the content is looked at.
  EXPECT_FALSE(ReadImportances(kImportances + "Shield 0 1\n", importances));
  EXPECT_FALSE(ReadWindows(kWindows + "Shield 0 1:2\n", windows));
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{
                Error("QnReadImportances() - The store is not empty."),
                Error("QnReadWeightWindows() - The store is not empty.")}));
  // The refusal leaves the cell that was there as it was.
  EXPECT_EQ(importances.GetCellImportanceMap(),
            (QnCellImportanceMap{{{g.core, 0}, 3}}));
  EXPECT_EQ(windows.GetCellLowerWeightMap(),
            (QnCellLowerWeightMap{{{g.core, 0}, {{1, 1}}}}));
}

// Serves some text, then fails every read.
class FailingBuffer : public std::streambuf {
 public:
  // The read area points into the member string, not into the parameter, so it stays valid while
  // the buffer lives.
  explicit FailingBuffer(std::string text) : fText(std::move(text)) {
    setg(fText.data(), fText.data(), fText.data() + fText.size());
  }

 protected:
  // Called once the text is used up. The input functions of std::istream catch an exception from
  // the buffer and set badbit, which is how a read error looks to the reader.
  int_type underflow() override { throw std::runtime_error("disk gone"); }

 private:
  std::string fText;
};

// Serves a header, then the start of a line that never ends, and counts the
// bytes it serves.
class EndlessLineBuffer : public std::streambuf {
 public:
  std::size_t Served() const { return fServed; }

 protected:
  int_type underflow() override {
    if (fServed == 0) {
      std::memcpy(fChunk, kImportances.data(), kImportances.size());
      std::memset(fChunk + kImportances.size(), 'x',
                  sizeof fChunk - kImportances.size());
    } else {
      std::memset(fChunk, 'x', sizeof fChunk);
    }
    fServed += sizeof fChunk;
    // The same array is served again each time, with the read position set back to its start.
    setg(fChunk, fChunk, fChunk + sizeof fChunk);
    return traits_type::to_int_type(fChunk[0]);
  }

 private:
  // Has to be larger than the header, which is copied in without a check.
  char fChunk[4096];
  std::size_t fServed = 0;
};

TEST(BiasingFileTest, StreamsThatFailAreRefused) {
  const Geometry g;
  RecordingReporter reporter;
  QnIStore store(g.world);

  std::istringstream failed(kImportances);
  // Failed before the first read although its content is a good header: the reader has to look at
  // the state of the stream, not just at its text.
  failed.setstate(std::ios::failbit);
  EXPECT_FALSE(QnReadImportances(failed, store));

  // A read error loses the chunk being read: the fault names the first line
  // not read in full.
  FailingBuffer broken(kImportances + "Shield 0 1\nCore");
  std::istream in(&broken);
  EXPECT_FALSE(QnReadImportances(in, store));
  EXPECT_TRUE(in.bad());

  // A line that never ends is given up on once it passes the bound, and so
  // read no further than a little past it.
  EndlessLineBuffer endless;
  std::istream forever(&endless);
  EXPECT_FALSE(QnReadImportances(forever, store));
  // The allowance is 128 KiB beyond the 1 MiB bound, room for the reader to work in chunks. A
  // reader that looked for the line end first would never return.
  EXPECT_LT(endless.Served(), kMaxLine + (std::size_t{1} << 17));

  // The three refusals could share one store because each left it empty.
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{
                Error("QnReadImportances() - The stream cannot be read."),
                Error("QnReadImportances() - Line 1: read error."),
                Error("QnReadImportances() - Line 2: longer than 1048576 "
                      "bytes.")}));
  EXPECT_TRUE(store.GetCellImportanceMap().empty());
}

// Serves a header, then one line over and over, up to a limit, and counts
// the bytes it serves.
class RepeatingBuffer : public std::streambuf {
 public:
  // The limit makes the stream end at last, so a reader that misses the repeat fails the test and
  // does not hang it.
  RepeatingBuffer(std::string header, std::string line, std::size_t limit)
      : fHeader(std::move(header)), fLine(std::move(line)), fLimit(limit) {}
  std::size_t Served() const { return fServed; }

 protected:
  int_type underflow() override {
    // Tested before a chunk is filled, so the total may pass the limit by less than one chunk.
    if (fServed >= fLimit) return traits_type::eof();
    std::size_t size = 0;
    // The header goes out alone, so the repeated line starts at its first byte in the second
    // chunk.
    if (fServed == 0) {
      fHeader.copy(fChunk, fHeader.size());
      size = fHeader.size();
    } else {
      for (; size < sizeof fChunk; ++size) {
        // The offset runs on across chunks. With the 11 bytes of "Shield 0 1\n", a chunk of 4096
        // ends after "Shie" and the next one starts with "ld".
        fChunk[size] = fLine[fOffset++ % fLine.size()];
      }
    }
    fServed += size;
    setg(fChunk, fChunk, fChunk + size);
    return traits_type::to_int_type(fChunk[0]);
  }

 private:
  std::string fHeader;
  std::string fLine;
  std::size_t fLimit;
  char fChunk[4096];
  std::size_t fServed = 0;
  std::size_t fOffset = 0;
};

// A stream of one line repeated is refused at the repeat, having read
// little of it.
TEST(BiasingFileTest, AnEndlessRepeatIsRefusedAtTheRepeat) {
  const Geometry g;
  RecordingReporter reporter;
  // 16 MiB are on offer, against the 256 KiB that may be used below. A reader that gathered the
  // file before looking for repeats would take it all.
  constexpr std::size_t kLimit = std::size_t{16} << 20;
  RepeatingBuffer importances(kImportances, "Shield 0 1\n", kLimit);
  std::istream importancesIn(&importances);
  QnIStore importanceStore(g.world);
  EXPECT_FALSE(QnReadImportances(importancesIn, importanceStore));
  EXPECT_LT(importances.Served(), std::size_t{1} << 18);
  RepeatingBuffer windows(kWindows, "Core 3 1:1 inf:0.5\n", kLimit);
  std::istream windowsIn(&windows);
  QnWeightWindowStore windowStore(g.world);
  EXPECT_FALSE(QnReadWeightWindows(windowsIn, windowStore));
  EXPECT_LT(windows.Served(), std::size_t{1} << 18);
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{
                Error("QnReadImportances() - Line 3: cell \"Shield\" 0 given "
                      "twice, first on line 2."),
                Error("QnReadWeightWindows() - Line 3: cell \"Core\" 3 given "
                      "twice, first on line 2.")}));
}

// Every cut of a file, at any byte, is refused: the cut line has no line
// end, or the closing line is gone.
TEST(BiasingFileTest, EveryCutOfAFileIsRefused) {
  const Geometry g;
  QnIStore importances(g.world);
  importances.AddImportanceGeometryCell(1, g.world, 0);
  importances.AddImportanceGeometryCell(2.5, g.shield, 0);
  importances.AddImportanceGeometryCell(0.125, g.quoted, 4);
  QnWeightWindowStore windows(g.world);
  windows.AddUpperEboundLowerWeightPairs({g.shield, 0}, {{1, 0.5}, {kInf, 1}});
  windows.AddUpperEboundLowerWeightPairs({g.pin, 2}, {{0.25, 0.125}});
  const std::string importanceText = WriteImportances(importances);
  const std::string windowText = WriteWindows(windows);
  // Starts with the empty text and stops one byte short of the whole, so the missing last line end
  // is among the cuts.
  for (std::size_t n = 0; n < importanceText.size(); ++n) {
    RecordingReporter reporter;
    QnIStore store(g.world);
    EXPECT_FALSE(ReadImportances(importanceText.substr(0, n), store)) << n;
    // One report for each cut, whatever its wording, since that depends on where the cut falls.
    EXPECT_EQ(reporter.Reports().size(), 1u) << n;
    EXPECT_TRUE(store.GetCellImportanceMap().empty()) << n;
  }
  for (std::size_t n = 0; n < windowText.size(); ++n) {
    RecordingReporter reporter;
    QnWeightWindowStore store(g.world);
    EXPECT_FALSE(ReadWindows(windowText.substr(0, n), store)) << n;
    EXPECT_EQ(reporter.Reports().size(), 1u) << n;
    EXPECT_TRUE(store.GetCellLowerWeightMap().empty()) << n;
  }
  // `head -c -12`: the cut falls inside the last cell line, line 4.
  RecordingReporter reporter;
  QnWeightWindowStore store(g.world);
  // The last 12 bytes are "0.125\n" and "end 2\n", so the text ends in "Pin 2 0.25:". The missing
  // line end is reported, not the missing weight.
  EXPECT_FALSE(
      ReadWindows(windowText.substr(0, windowText.size() - 12), store));
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error("QnReadWeightWindows() - Line 4: no line "
                                      "end; the file is truncated.")});
}

// The stream's exception mask neither stops a valid file nor is changed.
TEST(BiasingFileTest, AValidFileIsReadWhateverTheExceptionMask) {
  const Geometry g;
  RecordingReporter reporter;
  QnIStore importances(g.world);
  importances.AddImportanceGeometryCell(2, g.shield, 1);
  QnWeightWindowStore windows(g.world);
  windows.AddUpperEboundLowerWeightPairs({g.core, 0}, {{1, 0.5}});
  const std::string importanceText = WriteImportances(importances);
  const std::string windowText = WriteWindows(windows);
  for (const std::ios::iostate mask :
       {std::ios::failbit, std::ios::eofbit, std::ios::badbit,
        std::ios::failbit | std::ios::eofbit | std::ios::badbit}) {
    std::istringstream importanceIn(importanceText);
    // Reading to the end of a stream normally sets eofbit, and often failbit, which would throw
    // under these masks. A valid file still has to load without an exception.
    importanceIn.exceptions(mask);
    QnIStore loadedImportances(g.world);
    EXPECT_TRUE(QnReadImportances(importanceIn, loadedImportances)) << mask;
    // The caller's mask has to be in place again after the call.
    EXPECT_EQ(importanceIn.exceptions(), mask);
    EXPECT_EQ(loadedImportances.GetCellImportanceMap(),
              importances.GetCellImportanceMap());

    std::istringstream windowIn(windowText);
    windowIn.exceptions(mask);
    QnWeightWindowStore loadedWindows(g.world);
    EXPECT_TRUE(QnReadWeightWindows(windowIn, loadedWindows)) << mask;
    EXPECT_EQ(windowIn.exceptions(), mask);
    EXPECT_EQ(loadedWindows.GetCellLowerWeightMap(),
              windows.GetCellLowerWeightMap());

    std::ostringstream out;
    out.exceptions(mask);
    QnWriteImportances(out, importances);
    QnWriteWeightWindows(out, windows);
    // Both writers append to the same stream, so its content is the two texts one after the other.
    EXPECT_EQ(out.str(), importanceText + windowText);
    EXPECT_EQ(out.exceptions(), mask);
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// A mask that asks for an exception on a bad stream gets it after the
// report of a read error, and one that asks for it on a failed stream after
// the report of a refused write.
TEST(BiasingFileTest, AMaskThatAsksForAnExceptionGetsItAfterTheReport) {
  const Geometry g;
  RecordingReporter reporter;
  // Serves a good header and then fails, so the read error is the one fault.
  FailingBuffer broken(kImportances);
  std::istream in(&broken);
  in.exceptions(std::ios::badbit);
  QnIStore loaded(g.world);
  // The throw comes from the stream because badbit is in its mask; the recorded report shows that
  // the error was announced as well.
  EXPECT_THROW(QnReadImportances(in, loaded), std::ios_base::failure);
  EXPECT_TRUE(in.bad());
  EXPECT_TRUE(loaded.GetCellImportanceMap().empty());

  QnIStore store(g.world);
  store.AddImportanceGeometryCell(1, g.twinToo, 0);
  std::ostringstream out;
  // A refused write sets failbit, which this mask turns into an exception. Nothing has been
  // written by then.
  out.exceptions(std::ios::failbit);
  EXPECT_THROW(QnWriteImportances(out, store), std::ios_base::failure);
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{
                Error("QnReadImportances() - Line 1: read error."),
                Error("QnWriteImportances() - Cell \"Twin\" 0: another volume "
                      "of the store's world has its name.")}));
}

// A reporter that throws leaves the store empty and frees what was read.
TEST(BiasingFileTest, AThrowingReporterLeavesTheStoreEmpty) {
  const Geometry g;
  RecordingReporter reporter;
  // The exception now comes out of the error report itself, in the middle of the reader's work.
  reporter.ThrowAlways();
  QnIStore importances(g.world);
  // Two good cells and no closing line: the fault shows up when both have been read, and neither
  // may reach the store.
  EXPECT_THROW(
      ReadImportances(kImportances + "World 0 1\nPin 0 -2\n", importances),
      ReporterThrow);
  EXPECT_TRUE(importances.GetCellImportanceMap().empty());
  QnWeightWindowStore windows(g.world);
  // The second line repeats the first, so this report is made while cells are still being read.
  EXPECT_THROW(ReadWindows(kWindows + "World 0 1:1\nWorld 0 1:1\n", windows),
               ReporterThrow);
  EXPECT_TRUE(windows.GetCellLowerWeightMap().empty());
  // The reporter records before it throws, so each of the two calls left one report.
  EXPECT_EQ(reporter.Reports().size(), 2u);
}

// ---------------------------------------------------------------------------
// Stores that would not read back are refused before a byte is written.

struct Refusal {
  const char* what;
  // Receives both stores and fills one; the test picks the writer by the one that is not empty.
  std::function<void(const Geometry&, QnIStore&, QnWeightWindowStore&)> fill;
  std::string description;
};

// Each row is a store the reader could not restore: a value it refuses, a volume its lookup would
// not find, or a name it could not resolve to one volume. Where two cells are at fault, the first
// in the order of the store is named.
const Refusal kRefusals[] = {
    {"NaN importance",
     [](const Geometry& g, QnIStore& s, QnWeightWindowStore&) {
       s.AddImportanceGeometryCell(1, g.world, 0);
       s.AddImportanceGeometryCell(kNaN, g.shield, 2);
     },
     "QnWriteImportances() - Cell \"Shield\" 2: importance nan is not a "
     "finite number of zero or more."},
    {"two refusable cells, the first reported",
     [](const Geometry& g, QnIStore& s, QnWeightWindowStore&) {
       s.AddImportanceGeometryCell(kNaN, g.shield, 2);
       s.AddImportanceGeometryCell(-1, g.shield, 3);
       // A third fault of another kind, a volume outside the world, stands behind the two bad
       // values and goes unmentioned.
       s.AddImportanceGeometryCell(1, g.outside, 0);
     },
     "QnWriteImportances() - Cell \"Shield\" 2: importance nan is not a "
     "finite number of zero or more."},
    {"two refusable cells of windows, the first reported",
     [](const Geometry& g, QnIStore&, QnWeightWindowStore& s) {
       s.AddUpperEboundLowerWeightPairs({g.core, 0}, {{1, -1}});
       // The bad bound belongs to the later replica, so the weight of replica 0 is what gets
       // reported.
       s.AddUpperEboundLowerWeightPairs({g.core, 1}, {{kNaN, 1}});
     },
     "QnWriteWeightWindows() - Cell \"Core\" 0: lower weight -1 is not a "
     "finite number of zero or more."},
    {"infinite importance",
     [](const Geometry& g, QnIStore& s, QnWeightWindowStore&) {
       s.AddImportanceGeometryCell(kInf, g.shield, 0);
     },
     "QnWriteImportances() - Cell \"Shield\" 0: importance inf is not a "
     "finite number of zero or more."},
    {"negative importance",
     [](const Geometry& g, QnIStore& s, QnWeightWindowStore&) {
       // The name in the message is quoted and escaped as in the file.
       s.AddImportanceGeometryCell(-0.5, g.quoted, 0);
     },
     "QnWriteImportances() - Cell \"say \\\"hi\\\" \\\\ #1\" 0: importance "
     "-0.5 is not a finite number of zero or more."},
    {"volume outside the world",
     [](const Geometry& g, QnIStore& s, QnWeightWindowStore&) {
       s.AddImportanceGeometryCell(1, g.outside, 0);
     },
     "QnWriteImportances() - Cell \"Outside\" 0: its volume is not in the "
     "store's world."},
    {"volume outside the world named as one inside",
     [](const Geometry& g, QnIStore& s, QnWeightWindowStore&) {
       // The name does exist in the world, but for another volume. Writing it would move the
       // importance to that one on reading.
       s.AddImportanceGeometryCell(1, g.shadow, 0);
     },
     "QnWriteImportances() - Cell \"Shield\" 0: its volume is not in the "
     "store's world."},
    {"volume whose name another shares",
     [](const Geometry& g, QnIStore& s, QnWeightWindowStore&) {
       // This volume lies in the world, but its name also fits `twin`, so the reader could not
       // choose.
       s.AddImportanceGeometryCell(1, g.twinToo, 0);
     },
     "QnWriteImportances() - Cell \"Twin\" 0: another volume of the store's "
     "world has its name."},
    {"NaN upper bound",
     [](const Geometry& g, QnIStore&, QnWeightWindowStore& s) {
       s.AddUpperEboundLowerWeightPairs({g.pin, 1}, {{kNaN, 1}});
     },
     "QnWriteWeightWindows() - Cell \"Pin\" 1: upper bound nan is neither a "
     "finite number nor inf."},
    {"upper bound -inf",
     [](const Geometry& g, QnIStore&, QnWeightWindowStore& s) {
       // The infinity is allowed as an upper bound with a positive sign only, as in the reader.
       s.AddUpperEboundLowerWeightPairs({g.pin, 1}, {{-kInf, 1}, {1, 1}});
     },
     "QnWriteWeightWindows() - Cell \"Pin\" 1: upper bound -inf is neither "
     "a finite number nor inf."},
    {"NaN lower weight",
     [](const Geometry& g, QnIStore&, QnWeightWindowStore& s) {
       // The sign of the NaN shows in the message. The good first band does not save the cell.
       s.AddUpperEboundLowerWeightPairs({g.pin, 1}, {{1, 1}, {2, -kNaN}});
     },
     "QnWriteWeightWindows() - Cell \"Pin\" 1: lower weight -nan is not a "
     "finite number of zero or more."},
    {"infinite lower weight",
     [](const Geometry& g, QnIStore&, QnWeightWindowStore& s) {
       s.SetGeneralUpperEnergyBounds({1});
       // Weights that came in through the general bounds are checked just as those with bounds of
       // their own.
       s.AddLowerWeights({g.core, 0}, {kInf});
     },
     "QnWriteWeightWindows() - Cell \"Core\" 0: lower weight inf is not a "
     "finite number of zero or more."},
    {"negative lower weight",
     [](const Geometry& g, QnIStore&, QnWeightWindowStore& s) {
       // However small, a negative weight is refused and not rounded to zero.
       s.AddUpperEboundLowerWeightPairs({g.core, 0}, {{1, -1e-300}});
     },
     "QnWriteWeightWindows() - Cell \"Core\" 0: lower weight -1e-300 is not "
     "a finite number of zero or more."},
    {"bands outside the world",
     [](const Geometry& g, QnIStore&, QnWeightWindowStore& s) {
       s.AddUpperEboundLowerWeightPairs({g.outside, 0}, {{1, 1}});
     },
     "QnWriteWeightWindows() - Cell \"Outside\" 0: its volume is not in the "
     "store's world."},
};

TEST(BiasingFileTest, StoresThatWouldNotReadBackAreRefused) {
  for (const Refusal& r : kRefusals) {
    const Geometry g;
    QnIStore importances(g.world);
    QnWeightWindowStore windows(g.world);
    {
      RecordingReporter quiet;  // the stores report some of these values
      r.fill(g, importances, windows);
    }
    RecordingReporter reporter;
    std::ostringstream out;
    // An empty importance store means that the row filled the windows, so each row has to fill one
    // of the two.
    if (!importances.GetCellImportanceMap().empty()) {
      QnWriteImportances(out, importances);
    } else {
      QnWriteWeightWindows(out, windows);
    }
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(r.description)})
        << r.what;
    // The refusal comes before the header, so the stream holds no partial file, and its failed
    // state tells the caller.
    EXPECT_EQ(out.str(), "") << r.what;
    EXPECT_TRUE(out.fail()) << r.what;
  }
}

// A line of exactly the bound is written and read back; one byte more is
// refused at writing, and so are bands that would not fit on a line.
TEST(BiasingFileTest, LinesLongerThanTheBoundAreRefusedAtWriting) {
  // Builds a small world of its own, because the lengths of the names are what is tested.
  QnLogicalVolume worldLV("World");
  QnLogicalVolume longLV("Long");
  QnVPhysicalVolume world("World", worldLV);
  // Lines "<name> 0 1": four bytes beside the name.
  QnVPhysicalVolume fits(std::string(kMaxLine - 4, 'a'), longLV, &worldLV);
  // With " 0 1" this line comes to 1048577 bytes, one too many.
  QnVPhysicalVolume over(std::string(kMaxLine - 3, 'b'), longLV, &worldLV);
  RecordingReporter reporter;

  QnIStore store(world);
  store.AddImportanceGeometryCell(1, fits, 0);
  const std::string text = WriteImportances(store);
  QnIStore loaded(world);
  // What the writer accepts at the bound the reader has to accept too, so both must count the line
  // the same way.
  EXPECT_TRUE(ReadImportances(text, loaded));
  EXPECT_EQ(loaded.GetCellImportanceMap().size(), 1u);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  QnIStore tooLong(world);
  tooLong.AddImportanceGeometryCell(1, over, 0);
  std::ostringstream out;
  QnWriteImportances(out, tooLong);
  EXPECT_EQ(out.str(), "");

  // " <i>:1" for i from 0: 1 MiB holds about 150,000 of them.
  QnWeightWindowStore windows(world);
  std::map<double, double> bands;
  // The bands take over 1.6 million bytes as text. Keys rise, so the hint at the end makes each
  // insertion cheap.
  for (int i = 0; i < 200000; ++i) bands.emplace_hint(bands.end(), i, 1);
  windows.AddUpperEboundLowerWeightPairs({world, 0}, bands);
  std::ostringstream windowsOut;
  QnWriteWeightWindows(windowsOut, windows);
  EXPECT_EQ(windowsOut.str(), "");

  // Names in messages are cut after 40 bytes, or this report would carry a megabyte.
  const std::string name = "\"" + std::string(40, 'b') + "...\" 0";
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{
                Error("QnWriteImportances() - Cell " + name +
                      ": its line would be longer than 1048576 bytes."),
                Error("QnWriteWeightWindows() - Cell \"World\" 0: its line "
                      "would be longer than 1048576 bytes.")}));
}

// The writer sizes lines by the longest a band can take; bands of the longest
// numbers a window can hold, 49 bytes each, are sized so too: estimated 2
// bytes short, this line of 1,055,312 bytes would be written.
TEST(BiasingFileTest, BandsOfTheLongestNumbersAreSized) {
  // With 49 bytes a band the line is 725246 + 2 + 6736 * 49 = 1055312 bytes, above the bound of
  // 1048576. With 47 bytes it would come to 1041840 and seem to fit.
  constexpr std::size_t kBands = 6736;
  QnLogicalVolume worldLV("World");
  QnLogicalVolume longLV("Long");
  QnVPhysicalVolume world("World", worldLV);
  QnVPhysicalVolume named(std::string(725246, 'n'), longLV, &worldLV);
  // Length of the shortest decimal that reads back as the value. The buffer of 32 is ample, as
  // such text takes at most 24 bytes.
  const auto length = [](double value) {
    char text[32];
    return static_cast<std::size_t>(
        std::to_chars(text, text + sizeof text, value).ptr - text);
  };
  // Upper bounds of 24 bytes, rising, and a lower weight of 23.
  std::map<double, double> bands;
  const double lower = 1.2345678901234567e-150;
  ASSERT_EQ(length(lower), 23u);
  // Stepping from a negative number towards zero raises the bound by one representable double at a
  // time, so the keys ascend and the hint at the end is right.
  for (double upper = -1.2345678901234567e-150; bands.size() < kBands;
       upper = std::nextafter(upper, 0.0)) {
    // Some neighbours have a shorter decimal and are skipped, so that the bands kept are of full
    // length.
    if (length(upper) == 24) bands.emplace_hint(bands.end(), upper, lower);
  }
  // The 2 is for the blank and the replica number 0; each band below adds 2 more for its blank and
  // colon.
  std::size_t line = named.GetName().size() + 2;
  for (const auto& band : bands)
    line += 2 + length(band.first) + length(band.second);
  // Makes sure that the line has the length the test relies on, before the writer is asked.
  ASSERT_EQ(line, 1055312u);

  QnWeightWindowStore windows(world);
  windows.AddUpperEboundLowerWeightPairs({named, 0}, bands);
  RecordingReporter reporter;
  std::ostringstream out;
  QnWriteWeightWindows(out, windows);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error(
                "QnWriteWeightWindows() - Cell \"" + std::string(40, 'n') +
                "...\" 0: its line would be longer than 1048576 bytes.")});
}

TEST(BiasingFileTest, AThrowingReporterLeavesTheStreamUnwritten) {
  const Geometry g;
  QnIStore store(g.world);
  store.AddImportanceGeometryCell(1, g.world, 0);
  // The good cell before it is not written either: the whole store is checked before the first
  // byte goes out.
  store.AddImportanceGeometryCell(1, g.twinToo, 0);
  RecordingReporter reporter;
  reporter.ThrowAlways();
  std::ostringstream out;
  EXPECT_THROW(QnWriteImportances(out, store), ReporterThrow);
  EXPECT_EQ(out.str(), "");
  // The stream is marked as failed although the report threw, so a caller that catches the
  // exception does not take the empty output for a written store.
  EXPECT_TRUE(out.fail());
}

}  // namespace
