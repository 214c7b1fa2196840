/*
 * Checks that the sums a QnImportanceGenerator gathers can be written as text, read back and added
 * up. Play or a few direct calls fill a generator with histories, Saved turns it into text, and
 * Read merges such text into another generator built for the same world and bands. Results are
 * then compared as estimates, as filled stores or as the text itself. Reading adds to what the
 * generator already holds, so half runs can be joined, and a rejected file must leave it unchanged
 * and give a single report, which RecordingReporter catches.
 */
#include "QnGeneratorSums.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnIStore.hh"
#include "QnImportanceGenerator.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "support/RecordingReporter.hh"

using qntest::RecordingReporter;
using qntest::Report;

namespace {

using Entry = QnImportanceGenerator::Entry;
using Basis = QnImportanceGenerator::Basis;
// Passed as the parent of an entry that has none, such as the first one of a source particle.
constexpr Entry kNoEntry = QnImportanceGenerator::kNoEntry;
// Upper bounds of two energy bands: the tests' energy 0.5 falls under bound 1, and 5 under bound
// 10.
const std::set<double> kBands{1, 10};
constexpr int kLayers = 8;

// Failures of the reader and of the writer share origin, code and severity; the description alone
// tells them apart.
Report Error(const std::string& description) {
  return {"QnGeneratorSums::Error()", "GeomBias0002", QnFatalError,
          description};
}

// A world holding a slab of layers (slab, k), and a volume placed without
// a mother.
class Geometry {
 public:
  // A layer is just a replica number of the one slab volume, so k is not checked against kLayers
  // and a test may name whichever layer it needs.
  QnGeometryCell Layer(int k) const { return {fSlab, k}; }
  QnGeometryCell Stray(int k) const { return {fStray, k}; }
  const QnVPhysicalVolume& World() const { return fWorld; }

 private:
  // The logical volumes are declared before the placements because members are initialised in this
  // order and the placements below are built from them.
  QnLogicalVolume fWorldLV{"World"};
  QnLogicalVolume fSlabLV{"Slab"};
  QnLogicalVolume fStrayLV{"Stray"};
  QnVPhysicalVolume fWorld{"World", fWorldLV};
  QnVPhysicalVolume fSlab{"Slab", fSlabLV, &fWorldLV};
  // Without a mother this placement cannot be reached from fWorld, which makes its cells foreign
  // to a generator built for that world.
  QnVPhysicalVolume fStray{"Stray", fStrayLV};
};

// Gives an empty string when the writer refuses the generator, since nothing is written then.
std::string Saved(const QnImportanceGenerator& g) {
  std::ostringstream out;
  QnWriteGeneratorSums(out, g);
  return out.str();
}

// False means that the text was rejected and g left as it was; true means that its sums were added
// to those already in g.
bool Read(const std::string& text, QnImportanceGenerator& g) {
  std::istringstream in(text);
  return QnReadGeneratorSums(in, g);
}

// Histories through the slab: a particle steps between layers, forward
// more often than back, is absorbed, splits in two, falls from band 1 into
// band 0, and scores its weight when it leaves the last layer.
void Play(QnImportanceGenerator& g, const Geometry& geometry,
          CLHEP::MTwistEngine& engine, int histories) {
  // The entry is what the latest Enter returned. It goes in as the parent of the next Enter, which
  // links the two regions as a pair and lets a later score reach the regions passed before.
  struct Particle {
    Entry entry;
    int layer;
    double energy;
    double weight;
  };
  for (int h = 0; h < histories; ++h) {
    // The bank is emptied before EndHistory, so split copies count in the same history as the
    // particle they came from.
    g.BeginHistory();
    std::vector<Particle> bank{
        {g.Enter(kNoEntry, geometry.Layer(0), 5, 1), 0, 5, 1}};
    while (!bank.empty()) {
      // Taking the newest particle first fixes the order in which random numbers are used, so the
      // same seed replays the same histories.
      Particle p = bank.back();
      bank.pop_back();
      for (;;) {
        if (engine.flat() < 0.1) break;  // absorbed
        // A particle falls at most once, since 0.5 fails the first test. Below the bound the
        // second test is skipped and uses no random number.
        if (p.energy > 1 && engine.flat() < 0.2) {
          p.energy = 0.5;
          // A change of band within a layer is an entry of its own, with the entry in the upper
          // band as its parent.
          p.entry =
              g.Enter(p.entry, geometry.Layer(p.layer), p.energy, p.weight);
        }
        p.layer += engine.flat() < 0.7 ? 1 : -1;
        // Leaving backwards through layer 0 ends the particle without a score.
        if (p.layer < 0) break;
        // Tested before Enter, as the layers run from 0 to 7 and 8 is already outside. The score
        // is credited to the last entry made inside the slab.
        if (p.layer == kLayers) {
          g.Score(p.entry, p.weight);
          break;
        }
        p.entry = g.Enter(p.entry, geometry.Layer(p.layer), p.energy, p.weight);
        if (engine.flat() < 0.08) {
          // The weight is halved before the copy is banked, so both particles carry half and the
          // total stays the same: 1 becomes 0.5 and 0.5. Both keep the same entry as parent.
          p.weight /= 2;
          bank.push_back(p);
        }
      }
    }
    g.EndHistory();
  }
}

// Every estimate, field by field, bit for bit.
void ExpectSameEstimates(const QnImportanceGenerator& a,
                         const QnImportanceGenerator& b,
                         const Geometry& geometry) {
  // EXPECT_EQ compares doubles exactly, so a single digit lost in the text would show here.
  EXPECT_EQ(a.GetHistories(), b.GetHistories());
  for (int k = 0; k < kLayers; ++k) {
    for (double energy : {0.5, 5.0}) {
      const auto x = a.GetEstimate(geometry.Layer(k), energy);
      const auto y = b.GetEstimate(geometry.Layer(k), energy);
      EXPECT_EQ(x.entries, y.entries) << k << " " << energy;
      EXPECT_EQ(x.histories, y.histories) << k << " " << energy;
      EXPECT_EQ(x.weightPerHistory, y.weightPerHistory) << k << " " << energy;
      EXPECT_EQ(x.weightRelativeError, y.weightRelativeError)
          << k << " " << energy;
      EXPECT_EQ(x.importance, y.importance) << k << " " << energy;
      EXPECT_EQ(x.importanceRelativeError, y.importanceRelativeError)
          << k << " " << energy;
    }
  }
}

TEST(GeneratorSumsTest,
     SaveThenMergeIntoAnEmptyGeneratorGivesItsSumsBitForBit) {
  RecordingReporter reporter;
  const Geometry geometry;
  // One round without band bounds and one with two, as the file has to carry either case.
  for (const std::set<double>& bands : {std::set<double>{}, kBands}) {
    QnImportanceGenerator g(geometry.World(), bands);
    CLHEP::MTwistEngine engine(12345);
    Play(g, geometry, engine, 200);
    const std::string text = Saved(g);
    QnImportanceGenerator loaded(geometry.World(), bands);
    ASSERT_TRUE(Read(text, loaded));
    ExpectSameEstimates(g, loaded, geometry);
    EXPECT_EQ(loaded.GetCells(), g.GetCells());
    // Every sum, count and pair: the same bytes again, the same table.
    EXPECT_EQ(Saved(loaded), text);
    std::ostringstream printed, printedLoaded;
    printed << g;
    printedLoaded << loaded;
    EXPECT_EQ(printedLoaded.str(), printed.str());
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST(GeneratorSumsTest, MergingTheSavedSumsOfTwoHalfRunsGivesTheWholeRun) {
  RecordingReporter reporter;
  const Geometry geometry;
  QnImportanceGenerator whole(geometry.World(), kBands);
  QnImportanceGenerator first(geometry.World(), kBands);
  QnImportanceGenerator second(geometry.World(), kBands);
  CLHEP::MTwistEngine engine(2024);
  // Both engines start from the same seed, and the second one runs on from one half to the next.
  // The halves therefore replay histories 1 to 1000 and 1001 to 2000 of the whole run.
  Play(whole, geometry, engine, 2000);
  CLHEP::MTwistEngine halves(2024);
  Play(first, geometry, halves, 1000);
  Play(second, geometry, halves, 1000);

  QnImportanceGenerator merged(geometry.World(), kBands);
  ASSERT_TRUE(Read(Saved(first), merged));
  ASSERT_TRUE(Read(Saved(second), merged));
  EXPECT_EQ(merged.GetHistories(), 2000);
  // Adding in two parts can round differently from adding in one go, so a tiny relative difference
  // is allowed. For an expected 0 the tolerance is 0 too, and the value found must be exactly 0.
  const auto near = [](double found, double expected, const std::string& what) {
    EXPECT_NEAR(found, expected, 1e-12 * std::fabs(expected)) << what;
  };
  for (const Basis basis : {Basis::kScores, Basis::kPopulation}) {
    QnWeightWindowStore expected(geometry.World());
    QnWeightWindowStore found(geometry.World());
    whole.FillWeightWindows(expected, {}, geometry.Layer(0), 0.5, basis);
    merged.FillWeightWindows(found, {}, geometry.Layer(0), 0.5, basis);
    // Equal sizes, together with at() below, which throws on a missing key, mean that both stores
    // hold the same cells.
    ASSERT_EQ(found.GetCellLowerWeightMap().size(),
              expected.GetCellLowerWeightMap().size());
    std::size_t windows = 0;
    for (const auto& [cell, bands] : expected.GetCellLowerWeightMap()) {
      const auto& other = found.GetCellLowerWeightMap().at(cell);
      for (const auto& [bound, lower] : bands) {
        near(other.at(bound), lower,
             "layer " + std::to_string(cell.GetReplicaNumber()));
        windows += lower > 0 ? 1 : 0;
      }
    }
    // Eight layers in two bands leave room for 16 windows in the slab. Without this count, two
    // stores full of zeros would pass the comparison.
    EXPECT_GE(windows, 12u);  // windows learnt, not just zeros
    QnIStore expectedImportances(geometry.World());
    QnIStore foundImportances(geometry.World());
    // The same comparison for importances, which are kept per cell and not per band.
    whole.FillImportances(expectedImportances, {}, geometry.Layer(0), basis);
    merged.FillImportances(foundImportances, {}, geometry.Layer(0), basis);
    for (const auto& [cell, importance] :
         expectedImportances.GetCellImportanceMap()) {
      near(foundImportances.GetCellImportanceMap().at(cell), importance,
           "importance of layer " + std::to_string(cell.GetReplicaNumber()));
    }
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// A small generator's file: two histories through layers 0, 1 and 2 in two
// bands.
class SumsFileTest : public ::testing::Test {
 protected:
  SumsFileTest() {
    for (int h = 0; h < 2; ++h) {
      fSaved.BeginHistory();
      const Entry a = fSaved.Enter(kNoEntry, fGeometry.Layer(0), 5, 1);
      const Entry b = fSaved.Enter(a, fGeometry.Layer(1), 5, 0.5);
      // The weight here is 0.25 in the first history and 0.5 in the second, which gives layer 2 W
      // = 0.75, W2 = 0.0625 + 0.25 = 0.3125 and SW = 0.125 * 0.25 + 0.125 * 0.5 = 0.09375. Such
      // sums of powers of two are exact, so the expected text has no rounding.
      const Entry c = fSaved.Enter(b, fGeometry.Layer(2), 0.5, 0.25 * (h + 1));
      fSaved.Score(c, 0.125);
      fSaved.EndHistory();
    }
  }

  // Declared first, so it is already recording when the generator is built. The geometry must also
  // stand before fSaved, whose initialiser uses its world.
  RecordingReporter fReporter;
  const Geometry fGeometry;
  QnImportanceGenerator fSaved{fGeometry.World(), kBands};
};

TEST_F(SumsFileTest, TheFormat) {
  // The score of 0.125 per history counts for each of the three layers on the way, hence S = 0.25
  // in all three regions. The closing 5 is 3 regions plus 2 pairs; lines starting with # are not
  // counted.
  EXPECT_EQ(Saved(fSaved),
            "qngeombias-generator-sums 1\n"
            "histories 2\n"
            "bands 1 10\n"
            "# region volume replica band-upper-bound entries histories W W2 "
            "S S2 SW\n"
            "region Slab 0 10 2 2 2 2 0.25 0.03125 0.25\n"
            "region Slab 1 10 2 2 1 0.5 0.25 0.03125 0.125\n"
            "region Slab 2 1 2 2 0.75 0.3125 0.25 0.03125 0.09375\n"
            "# pair volume replica band-upper-bound volume replica "
            "band-upper-bound\n"
            "pair Slab 0 10 Slab 1 10\n"
            "pair Slab 1 10 Slab 2 1\n"
            "end 5\n");
  EXPECT_EQ(fReporter.Reports(), std::vector<Report>{});
}

TEST_F(SumsFileTest, BadFilesAddNothingAndGetOneReportNamingTheLine) {
  const std::string good = Saved(fSaved);
  // Changes the first match only. If the text to replace is absent, replace() throws for the
  // position npos, so a case cannot go on with an undamaged file.
  const auto with = [&](const std::string& from, const std::string& to) {
    const std::size_t at = good.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    std::string text = good;
    return text.replace(at, from.size(), to);
  };
  const auto line = [](int n, const std::string& fault) {
    return "QnReadGeneratorSums() - Line " + std::to_string(n) + ": " + fault +
           ".";
  };
  const struct {
    const char* what;
    std::string text;
    std::string report;
  } cases[] = {
      {"empty", "",
       line(1, "no header; expected \"qngeombias-generator-sums 1\"")},
      {"a biasing file", "qngeombias-importances 1\nSlab 0 1\n",
       line(1,
            "unknown format \"qngeombias-importances\"; expected "
            "\"qngeombias-generator-sums 1\"")},
      {"another version", with("sums 1", "sums 2"),
       line(1,
            "unsupported version \"2\"; expected "
            "\"qngeombias-generator-sums 1\"")},
      {"another world", with("region Slab 1", "region Shield 1"),
       line(6, "no volume named \"Shield\" in the generator's world")},
      {"a cell the world lacks", with("region Slab 2", "region Stray 2"),
       line(7, "no volume named \"Stray\" in the generator's world")},
      {"other bands", with("bands 1 10", "bands 1 20"),
       line(3, "bands 1 20 differ from the generator's: 1 10")},
      {"no bands", with("bands 1 10", "bands"),
       line(3, "bands (none) differ from the generator's: 1 10")},
      {"a band the generator lacks",
       with("region Slab 2 1 ", "region Slab 2 2 "),
       line(7, "band bound \"2\" is not one of the generator's")},
      {"a damaged number", with("0.3125", "0.31x5"),
       line(7, "malformed W2 \"0.31x5\"")},
      {"a number out of range", with("0.3125", "1e400"),
       line(7, "W2 \"1e400\" out of range")},
      {"a negative sum", with("0.3125", "-0.3125"),
       line(7, "W2 \"-0.3125\" is not a number of zero or more")},
      {"a NaN sum", with("0.3125", "nan"),
       line(7, "W2 \"nan\" is not a number of zero or more")},
      {"a sum missing", with(" 0.09375\n", "\n"), line(7, "missing SW")},
      {"a field too many", with(" 0.09375\n", " 0.09375 1\n"),
       line(7, "unexpected \"1\" after the sums")},
      {"a damaged count", with("region Slab 1 10 2 2", "region Slab 1 10 2x 2"),
       line(6, "malformed number of entries \"2x\"")},
      {"more histories than the file's",
       with("region Slab 1 10 2 2", "region Slab 1 10 3 3"),
       line(6,
            "number of histories \"3\" is not between 1 and the entries "
            "and the file's histories")},
      {"a region given twice", with("region Slab 2 1", "region Slab 0 10"),
       line(7, "region given twice, first on line 5")},
      {"a region before the histories",
       with("histories 2\n", "") + "histories 2\n",
       line(4, "a region before the \"histories\" and \"bands\" lines")},
      {"no histories line", with("histories 2\n", ""),
       line(4, "a region before the \"histories\" and \"bands\" lines")},
      {"a pair of a cell without a region",
       with("pair Slab 1 10 Slab 2 1", "pair Slab 1 10 Slab 5 1"),
       line(10, "cell \"Slab\" 5 of the pair has no region line")},
      {"an unknown line", with("pair Slab 0", "pear Slab 0"),
       line(9,
            "unknown line \"pear\"; expected \"histories\", \"bands\", "
            "\"region\", \"pair\" or \"end\"")},
      {"cut inside the last number", good.substr(0, good.size() - 12),
       line(10, "no line end; the file is truncated")},
      {"cut after a line", with("end 5\n", ""),
       line(11, "no closing line; expected \"end 5\"")},
      {"a line lost", with("pair Slab 0 10 Slab 1 10\n", ""),
       line(10, "line count \"5\", but the file has 4 region and pair lines")},
      {"a damaged count of lines", with("end 5", "end 5x"),
       line(11, "malformed line count \"5x\"")},
      {"a line after the end", good + "region Slab 5 1 1 1 1 1 1 1 1\n",
       line(12, "unexpected \"region\" after the closing line")},
      {"a pair of a region with itself",
       with("pair Slab 1 10 Slab 2 1", "pair Slab 1 10 Slab 1 10"),
       line(10, "a pair of a region with itself")},
      {"histories beyond the generator's",
       with("histories 2", "histories 9223372036854775807"),
       line(2,
            "number of histories \"9223372036854775807\" too large for the "
            "generator's")},
      {"histories out of range",
       with("histories 2", "histories 9223372036854775808"),
       line(2, "number of histories \"9223372036854775808\" out of range")},
  };
  for (const auto& c : cases) {
    // A new generator for each case, filled beforehand so that a partial merge or a reset would
    // both change its saved text.
    QnImportanceGenerator g(fGeometry.World(), kBands);
    ASSERT_TRUE(Read(good, g));  // one history merged already
    const std::string before = Saved(g);
    // The recorder belongs to the fixture and lives through the whole loop, so reports of the
    // previous case have to go first.
    fReporter.Clear();
    EXPECT_FALSE(Read(c.text, g)) << c.what;
    EXPECT_EQ(fReporter.Reports(), std::vector<Report>{Error(c.report)})
        << c.what;
    // Matters most for faults near the end, such as a wrong line count: the regions read before
    // them were valid and still must not have been added.
    EXPECT_EQ(Saved(g), before) << c.what;
  }
}

TEST_F(SumsFileTest, CountsPastThirtyTwoBitsAddUp) {
  // The counts sit at the edge of 32 bits: 4294967295 is the largest unsigned value and 4294967296
  // is one more.
  const std::string text =
      "qngeombias-generator-sums 1\n"
      "histories 4294967296\n"
      "bands 1 10\n"
      "region Slab 3 1 4294967295 4294967295 1 1 1 1 1\n"
      "end 1\n";
  QnImportanceGenerator g(fGeometry.World(), kBands);
  ASSERT_TRUE(Read(text, g));
  // Reading the same text twice doubles the counts: 2 * 4294967295 = 8589934590 entries and 2 *
  // 4294967296 = 8589934592 histories.
  ASSERT_TRUE(Read(text, g));
  const auto e = g.GetEstimate(fGeometry.Layer(3), 0.5);
  EXPECT_EQ(e.entries, 8589934590L);
  EXPECT_EQ(e.histories, 8589934590L);
  EXPECT_EQ(g.GetHistories(), 8589934592L);
  // One more history through it carries into the high part too.
  g.BeginHistory();
  // Two entries in one history raise the entries by 2, to 8589934592, but the histories of the
  // region by only 1, to 8589934591.
  g.Enter(kNoEntry, fGeometry.Layer(3), 0.5, 1);
  g.Enter(kNoEntry, fGeometry.Layer(3), 0.5, 1);
  g.EndHistory();
  EXPECT_EQ(g.GetEstimate(fGeometry.Layer(3), 0.5).entries, 8589934592L);
  EXPECT_EQ(g.GetEstimate(fGeometry.Layer(3), 0.5).histories, 8589934591L);
  // The space at the end of the searched text keeps a longer number from matching.
  EXPECT_NE(Saved(g).find("region Slab 3 1 8589934592 8589934591 "),
            std::string::npos);
  EXPECT_EQ(fReporter.Reports(), std::vector<Report>{});
}

TEST_F(SumsFileTest, AGeneratorWithACellOutsideItsWorldIsNotWritten) {
  fSaved.BeginHistory();
  // The generator accepts the foreign cell while it gathers; the refusal comes when its sums are
  // written.
  fSaved.Enter(kNoEntry, fGeometry.Stray(4), 5, 1);
  fSaved.EndHistory();
  // Leaves only what the writer itself reports for the comparison below.
  fReporter.Clear();
  std::ostringstream out;
  QnWriteGeneratorSums(out, fSaved);
  // The caller learns of the refusal from the stream's state. Nothing is written, not even the
  // three regions that do lie in the world, so no partial file can be taken for a whole one.
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(fReporter.Reports(),
            std::vector<Report>{Error(
                "QnWriteGeneratorSums() - Cell \"Stray\" 4: its volume is not "
                "in the generator's world.")});
}

}  // namespace
