/*
 * Exercises a weight window store that keeps, for a geometry cell, a map from upper energy bound
 * to lower weight. Cells enter either by AddLowerWeights, which pairs the weights with general
 * bounds set beforehand, or by AddUpperEboundLowerWeightPairs, which brings its own bounds. A
 * lookup yields the weight of the band, -1 with a report when the cell has no band for the energy,
 * and 0 with a report when the cell is not registered. The fixture supplies a small volume tree, a
 * store and a reporter; tests compare whole lists of recorded reports, so a surplus report or a
 * changed order fails as surely as an absent one.
 */
#include "QnWeightWindowStore.hh"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "QnVPhysicalVolume.hh"
#include "support/CountingLogicalVolume.hh"
#include "support/RecordingReporter.hh"
#include "support/TestWorld.hh"

using qntest::CountingLogicalVolume;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::ReporterThrow;
using qntest::TestWorld;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

static_assert(std::is_abstract<QnVWeightWindowStore>::value,
              "the interface is abstract");
static_assert(std::has_virtual_destructor<QnVWeightWindowStore>::value,
              "deleted through the interface");
static_assert(!std::is_copy_constructible<QnWeightWindowStore>::value &&
                  !std::is_copy_assignable<QnWeightWindowStore>::value,
              "a store holds a position into its own map");

using Bounds = std::set<double>;
using Bands = std::map<double, double>;
using Weights = std::vector<double>;

// These texts are compared in full with the recorded reports, so their spelling and punctuation
// must stay identical to what the store emits.
const char* const kBoundsSet =
    "SetGeneralUpperEnergyBounds() - Energy bounds already set.";
const char* const kNoBounds =
    "AddLowerWeights() - No general upper energy limits set!";
const char* const kLowerWeightsKnown =
    "AddLowerWeights() - Cell already in the store.";
const char* const kPairsKnown =
    "AddUpperEboundLowerWeightPairs() - Cell already in the store.";
const char* const kNoCell = "GetLowerWitgh() - Cell does not exist!";

// The counts arrive as text, which keeps the expected message independent of any number formatting
// done here.
std::string Mismatch(const std::string& weights, const std::string& bounds) {
  return "AddLowerWeights() - Mismatch between number of lower weights (" +
         weights + ") and energy bounds (" + bounds + ")!";
}

// Takes the energy already formatted, so that a test states the exact characters it expects, such
// as "1e+06" for 1e6.
std::string NoBand(const std::string& energy) {
  return "GetLowerWitgh() - Couldn't find lower weight bound.\nEnergy: " +
         energy + ".";
}

// All expected errors share this origin, code and severity; tests differ in the description alone.
Report Error(const std::string& description) {
  return {"QnWeightWindowStore::Error()", "GeomBias0002", QnFatalError,
          description};
}

// Keeps the order of the descriptions, since the reports of one call are expected in a fixed
// sequence.
std::vector<Report> Errors(const std::vector<std::string>& descriptions) {
  std::vector<Report> reports;
  for (const std::string& d : descriptions) reports.push_back(Error(d));
  return reports;
}

// world > shield > core, and a volume outside the world.
class WeightWindowStoreTest : public ::testing::Test {
 protected:
  // The lower weight found, and the reports the lookup gave.
  std::vector<Report> LookupReports(const QnGeometryCell& cell, double energy,
                                    double expected) {
    // Starts from an empty list so that the result holds this lookup's reports alone. It also
    // wipes those of earlier calls, so a test has to check the reports of a registration before it
    // calls this helper.
    reporter.Clear();
    const double found = store.GetLowerWeight(cell, energy);
    // NaN compares unequal to itself, so an expected NaN needs its own test; EXPECT_EQ would fail
    // even on the right answer.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(found)) << energy;
    } else {
      EXPECT_EQ(found, expected) << energy;
    }
    return reporter.Reports();
  }

  // Members are built in this order: the references and cells below refer to volumes owned through
  // geometry, so it must come first. The store is last and is therefore destroyed before the
  // volumes and the reporter.
  TestWorld geometry;
  const CountingLogicalVolume& worldLV = geometry.WorldLogical();
  const QnVPhysicalVolume& world = geometry.World();
  const QnVPhysicalVolume& shield = geometry.Shield();
  const QnVPhysicalVolume& core = geometry.Core();
  const QnVPhysicalVolume& outside = geometry.Outside();
  const QnGeometryCell worldCell{world, 0};
  const QnGeometryCell shieldCell{shield, 0};
  const QnGeometryCell coreCell{core, 3};
  const QnGeometryCell outsideCell{outside, 0};
  RecordingReporter reporter;
  QnWeightWindowStore store{world};
};

TEST_F(WeightWindowStoreTest, BandsByGeneralBounds) {
  // The bounds are given out of order on purpose: the set sorts them to 1, 10, 100, and the
  // weights follow the sorted order. Thus 0.5 holds below 1, 0.2 from 1 up to 10 and 0.1 from 10
  // up to 100.
  store.SetGeneralUpperEnergyBounds({100, 1, 10});
  store.AddLowerWeights(shieldCell, {0.5, 0.2, 0.1});
  ASSERT_EQ(reporter.Reports(), std::vector<Report>{});

  // An energy equal to a bound belongs to the next band up.
  struct {
    // The lowest band has no lower limit, so 0, -5 and minus infinity all give 0.5. At the other
    // end 99.9 still gives 0.1, while 100 lies above no band's reach and gives -1 with a report.
    double energy;
    double lowerWeight;
    const char* shown;  // in the report, when there is one
  } const cases[] = {
      {0.3, 0.5, nullptr},    {1, 0.2, nullptr},
      {99.9, 0.1, nullptr},   {100, -1, "100"},
      {0, 0.5, nullptr},      {-0.0, 0.5, nullptr},
      {-5, 0.5, nullptr},     {-kInf, 0.5, nullptr},
      {5e-324, 0.5, nullptr}, {std::nextafter(1.0, 0.0), 0.5, nullptr},
      {9.999, 0.2, nullptr},  {10, 0.1, nullptr},
      {1e6, -1, "1e+06"},     {kInf, -1, "inf"},
      {kNaN, -1, "nan"},
  };
  for (const auto& c : cases) {
    const std::vector<Report> expected =
        c.shown ? Errors({NoBand(c.shown)}) : std::vector<Report>{};
    EXPECT_EQ(LookupReports(shieldCell, c.energy, c.lowerWeight), expected)
        << c.energy;
  }
}

TEST_F(WeightWindowStoreTest, ReportShowsTheEnergyInDefaultFormatting) {
  // With an empty band map no energy can be found, so each lookup produces a report whose text can
  // be checked. The cell still counts as registered, hence -1 and not 0.
  store.AddUpperEboundLowerWeightPairs(shieldCell, {});
  EXPECT_TRUE(store.IsKnown(shieldCell));

  struct {
    // Default stream formatting keeps six significant digits: 1234567 becomes 1.23457e+06 while
    // 123456 stays whole. Small values turn to exponents below 0.0001, and the sign of negative
    // zero is kept.
    double energy;
    const char* shown;
  } const cases[] = {
      {2.5, "2.5"},
      {1.0 / 3, "0.333333"},
      {2.5e6, "2.5e+06"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {123456, "123456"},
      {1234567, "1.23457e+06"},
      {-0.0, "-0"},
      {-kInf, "-inf"},
      {-1e-300, "-1e-300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupReports(shieldCell, c.energy, -1),
              Errors({NoBand(c.shown)}));
  }
}

TEST_F(WeightWindowStoreTest, UnregisteredCellYieldsZero) {
  // The failed lookup must not create an entry, which a careless map access would do; IsKnown
  // checks that right after.
  EXPECT_EQ(LookupReports(shieldCell, 1, 0), Errors({kNoCell}));
  EXPECT_FALSE(store.IsKnown(shieldCell));

  // Another replica of the same volume is another cell.
  store.AddUpperEboundLowerWeightPairs(shieldCell, {{10, 0.4}});
  // Negative numbers and the smallest int are ordinary keys, distinct from replica 0 of the same
  // volume.
  for (int replica : {1, -1, std::numeric_limits<int>::min()}) {
    const QnGeometryCell other{shield, replica};
    EXPECT_FALSE(store.IsKnown(other)) << replica;
    EXPECT_EQ(LookupReports(other, 1, 0), Errors({kNoCell})) << replica;
  }
  EXPECT_TRUE(LookupReports(shieldCell, 1, 0.4).empty());
}

TEST_F(WeightWindowStoreTest, CellsWithoutBandsAreKnownAndFindNothing) {
  store.AddUpperEboundLowerWeightPairs(shieldCell, {});
  // Zero weights match zero bounds, so only the absent general bounds are reported. The single
  // weight given to the world cell below disagrees with zero bounds and adds the mismatch report,
  // in that order.
  store.AddLowerWeights(coreCell, {});
  EXPECT_EQ(reporter.Reports(), Errors({kNoBounds}));
  reporter.Clear();
  store.AddLowerWeights(worldCell, {0.5});
  EXPECT_EQ(reporter.Reports(), Errors({kNoBounds, Mismatch("1", "0")}));

  struct {
    double energy;
    const char* shown;
  } const energies[] = {{-kInf, "-inf"}, {0, "0"}, {1, "1"}};
  // All three cells were registered in spite of the reports, each with an empty map, so they
  // answer -1 for energies of either sign.
  for (const QnGeometryCell& cell : {shieldCell, coreCell, worldCell}) {
    EXPECT_TRUE(store.IsKnown(cell));
    for (const auto& e : energies) {
      EXPECT_EQ(LookupReports(cell, e.energy, -1), Errors({NoBand(e.shown)}));
    }
  }
}

TEST_F(WeightWindowStoreTest, WorldMembership) {
  // The world volume itself: no ancestry question.
  EXPECT_FALSE(store.IsKnown(worldCell));
  // The counter stays at zero through the registration as well as the two IsKnown calls, because a
  // cell of the world volume needs no question to the logical volume.
  store.AddUpperEboundLowerWeightPairs(worldCell, {{1, 0.5}});
  EXPECT_TRUE(store.IsKnown(worldCell));
  EXPECT_EQ(worldLV.Calls(), 0u);

  // Placed at any depth inside the world: asked, and known once registered.
  EXPECT_FALSE(store.IsKnown(coreCell));
  store.AddUpperEboundLowerWeightPairs(coreCell, {{1, 0.25}});
  EXPECT_TRUE(store.IsKnown(coreCell));
  // Three calls on the core cell, three questions: the registration accounts for one of them, as
  // it checks whether the cell is known before it stores.
  EXPECT_EQ(worldLV.Calls(), 3u);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  // Outside the world: registered, registered again without a report, found
  // by a lookup, and still not known.
  store.AddUpperEboundLowerWeightPairs(outsideCell, {{1, 0.125}});
  // No report comes from registering again, because the check for an existing entry goes through
  // IsKnown, which is false for a cell outside the world. The new bands replace the old ones all
  // the same.
  store.AddUpperEboundLowerWeightPairs(outsideCell, {{2, 0.0625}});
  store.SetGeneralUpperEnergyBounds({3});
  store.AddLowerWeights(outsideCell, {0.03125});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_FALSE(store.IsKnown(outsideCell));
  // Energy 2.5 tells the three registrations apart: the first reached up to 1 and the second up to
  // 2, so only the last, with its bound at 3, can answer.
  EXPECT_TRUE(LookupReports(outsideCell, 2.5, 0.03125).empty());

  // Lookups make no world check.
  const std::size_t asked = worldLV.Calls();
  store.GetLowerWeight(outsideCell, 1);
  store.GetLowerWeight(coreCell, 0.5);
  EXPECT_EQ(worldLV.Calls(), asked);
}

TEST_F(WeightWindowStoreTest, GeneralBoundsAreReplacedWithAReport) {
  store.SetGeneralUpperEnergyBounds({1, 10, 100});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  store.SetGeneralUpperEnergyBounds({5, 50});
  EXPECT_EQ(reporter.Reports(), Errors({kBoundsSet}));
  reporter.Clear();
  // Two weights without a mismatch report prove that the two new bounds replaced the three old
  // ones. Energy 10 then falls between 5 and 50 and gives 0.2.
  store.AddLowerWeights(shieldCell, {0.5, 0.2});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_TRUE(LookupReports(shieldCell, 10, 0.2).empty());

  // An empty set is reported as a replacement and clears the bounds.
  reporter.Clear();
  store.SetGeneralUpperEnergyBounds({});
  EXPECT_EQ(reporter.Reports(), Errors({kBoundsSet}));
  reporter.Clear();
  store.AddLowerWeights(coreCell, {});
  EXPECT_EQ(reporter.Reports(), Errors({kNoBounds}));
  reporter.Clear();
  // Bounds count as already set only while the set is not empty, so setting them after a clear is
  // no replacement and gives no report.
  store.SetGeneralUpperEnergyBounds({7});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST_F(WeightWindowStoreTest, CellsKeepTheirBandsWhenGeneralBoundsChange) {
  store.SetGeneralUpperEnergyBounds({1, 10, 100});
  store.AddLowerWeights(shieldCell, {0.5, 0.2, 0.1});
  // The bands were built from the bounds when the shield cell was registered. Replacing the
  // general bounds afterwards affects later registrations only: 50 still finds 0.1 in the shield,
  // though the new bounds end at 5.
  store.SetGeneralUpperEnergyBounds({5});
  store.AddLowerWeights(coreCell, {0.3});
  EXPECT_EQ(reporter.Reports(), Errors({kBoundsSet}));

  EXPECT_TRUE(LookupReports(shieldCell, 50, 0.1).empty());
  EXPECT_TRUE(LookupReports(shieldCell, 7, 0.2).empty());
  EXPECT_TRUE(LookupReports(coreCell, 4, 0.3).empty());
  EXPECT_EQ(LookupReports(coreCell, 7, -1), Errors({NoBand("7")}));
}

// With more weights the extra ones are ignored; with fewer, the bounds that
// have no weight get no band, and nothing past the weights is read.
TEST_F(WeightWindowStoreTest, MismatchedWeightCounts) {
  store.SetGeneralUpperEnergyBounds({1, 10, 100});
  reporter.Clear();
  struct {
    Weights weights;
    const char* count;
    // Expected answers at 0.5, 5 and 50, one energy inside each band; -1 stands for a bound that
    // received no weight.
    double below1, below10, below100;
  } const cases[] = {
      {{0.5, 0.2, 0.1, 0.05}, "4", 0.5, 0.2, 0.1},
      {{0.5, 0.2, 0.1, 0.05, 7, 8, 9, 10, 11, 12, 13}, "11", 0.5, 0.2, 0.1},
      {{0.5, 0.2}, "2", 0.5, 0.2, -1},
      {{0.5}, "1", 0.5, -1, -1},
      {{}, "0", -1, -1, -1},
  };
  int replica = 0;
  for (const auto& c : cases) {
    // A new replica number for each case makes a new cell, so that no report about an existing
    // cell mixes with the mismatch report.
    const QnGeometryCell cell{shield, replica++};
    reporter.Clear();
    // Each vector holds exactly its weights: under the sanitizer a read
    // past them is a heap overflow.
    store.AddLowerWeights(cell, c.weights);
    EXPECT_EQ(reporter.Reports(), Errors({Mismatch(c.count, "3")}));
    EXPECT_EQ(store.GetLowerWeight(cell, 0.5), c.below1) << c.count;
    EXPECT_EQ(store.GetLowerWeight(cell, 5), c.below10) << c.count;
    EXPECT_EQ(store.GetLowerWeight(cell, 50), c.below100) << c.count;
    // 100 equals the last general bound and is outside the bands however many weights were given;
    // surplus weights must not add a band above it.
    EXPECT_EQ(store.GetLowerWeight(cell, 100), -1) << c.count;
  }
}

TEST_F(WeightWindowStoreTest, RegisteringAgainReportsOnceAndReplaces) {
  using Register = std::function<void(QnWeightWindowStore&, double)>;
  // With general bounds 10 and 20 this builds the same bands as byPairs does: w below 10 and w / 2
  // from there up to 20. The same expected values therefore serve all four combinations.
  const Register byBounds = [this](QnWeightWindowStore& s, double w) {
    s.AddLowerWeights(shieldCell, {w, w / 2});
  };
  const Register byPairs = [this](QnWeightWindowStore& s, double w) {
    s.AddUpperEboundLowerWeightPairs(shieldCell, {{10, w}, {20, w / 2}});
  };
  struct {
    const char* name;
    // These refer to the two named function objects above, which outlive the table. A lambda
    // written straight into a row would bind to a temporary std::function.
    const Register& first;
    const Register& again;
    const char* report;
  } const cases[] = {
      {"bounds, bounds", byBounds, byBounds, kLowerWeightsKnown},
      {"bounds, pairs", byBounds, byPairs, kPairsKnown},
      {"pairs, bounds", byPairs, byBounds, kLowerWeightsKnown},
      {"pairs, pairs", byPairs, byPairs, kPairsKnown},
  };
  for (const auto& c : cases) {
    // A store of its own for each case, so that the first registration really is the first. Its
    // reports arrive at the fixture's reporter like those of the other store.
    QnWeightWindowStore fresh{world};
    fresh.SetGeneralUpperEnergyBounds({10, 20});
    c.first(fresh, 0.8);
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{}) << c.name;
    // The report names the second call's method, not the first's. The first call left 0.8 and 0.4,
    // the second leaves 0.4 and 0.2, so both energies looked up below distinguish old bands from
    // new.
    c.again(fresh, 0.4);
    EXPECT_EQ(reporter.Reports(), Errors({c.report})) << c.name;
    EXPECT_EQ(fresh.GetLowerWeight(shieldCell, 5), 0.4) << c.name;
    EXPECT_EQ(fresh.GetLowerWeight(shieldCell, 15), 0.2) << c.name;
    reporter.Clear();
  }
}

TEST_F(WeightWindowStoreTest, ValuesAndKeysAreStoredUnchanged) {
  // Negative, NaN and infinite weights are accepted without a report and come back as given. A
  // stored weight can thus be any number, and the reports are what separates a found value from a
  // failed lookup.
  store.AddUpperEboundLowerWeightPairs(shieldCell,
                                       {{1, -2}, {2, kNaN}, {3, kInf}});
  store.AddUpperEboundLowerWeightPairs(coreCell, {{-kInf, 0.9}, {kInf, 0.3}});
  // A map can hold a NaN key only alone; it lies above no energy.
  store.AddUpperEboundLowerWeightPairs(worldCell, {{kNaN, 0.7}});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  EXPECT_TRUE(LookupReports(shieldCell, 0.5, -2).empty());
  EXPECT_TRUE(LookupReports(shieldCell, 1.5, kNaN).empty());
  EXPECT_TRUE(LookupReports(shieldCell, 2, kInf).empty());
  // Minus infinity equals the first bound and so belongs to the next band, which gives 0.3. The
  // weight 0.9 is out of reach, as no energy lies below minus infinity.
  EXPECT_TRUE(LookupReports(coreCell, -kInf, 0.3).empty());
  EXPECT_TRUE(LookupReports(coreCell, 1e308, 0.3).empty());
  // An infinite bound covers all finite energies, but not infinity itself, which is equal to the
  // bound and has no band above it.
  EXPECT_EQ(LookupReports(coreCell, kInf, -1), Errors({NoBand("inf")}));
  EXPECT_EQ(LookupReports(worldCell, 0, -1), Errors({NoBand("0")}));
  EXPECT_EQ(LookupReports(worldCell, -kInf, -1), Errors({NoBand("-inf")}));
  EXPECT_EQ(LookupReports(worldCell, kNaN, -1), Errors({NoBand("nan")}));
}

TEST_F(WeightWindowStoreTest, CallersContainersAreCopied) {
  Bounds bounds{1, 10};
  Bands bands{{5, 0.6}};
  Weights weights{0.5, 0.2};
  store.SetGeneralUpperEnergyBounds(bounds);
  store.AddLowerWeights(shieldCell, weights);
  store.AddUpperEboundLowerWeightPairs(coreCell, bands);
  // From here on the caller's containers differ from what was passed in: three bounds, a changed
  // first weight, and a band reaching up to 50.
  bounds = {2, 3, 4};
  bands[5] = 0.1;
  bands[50] = 0.1;
  weights[0] = 0.1;

  // Two weights fit without a report only if the store still holds the two original bounds; the
  // altered set has three.
  store.AddLowerWeights(worldCell, {0.7, 0.4});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(store.GetLowerWeight(shieldCell, 0.5), 0.5);
  EXPECT_EQ(store.GetLowerWeight(coreCell, 1), 0.6);
  // The caller's map now has a band up to 50, so -1 shows that the store kept its own bands,
  // ending at 5.
  EXPECT_EQ(store.GetLowerWeight(coreCell, 10), -1);
  EXPECT_EQ(store.GetLowerWeight(worldCell, 5), 0.4);
}

// The cached position never hides a cell inserted after a miss, nor answers
// for another cell.
TEST_F(WeightWindowStoreTest, LookupsFollowRegistrations) {
  // The miss comes first on purpose: a remembered "not found" position would be out of date once
  // the cell is registered. The core cell below repeats this with IsKnown in place of the lookup.
  EXPECT_EQ(LookupReports(shieldCell, 1, 0), Errors({kNoCell}));
  store.AddUpperEboundLowerWeightPairs(shieldCell, {{10, 0.5}});
  EXPECT_TRUE(LookupReports(shieldCell, 1, 0.5).empty());

  EXPECT_FALSE(store.IsKnown(coreCell));
  store.AddUpperEboundLowerWeightPairs(coreCell, {{10, 0.25}});
  EXPECT_TRUE(store.IsKnown(coreCell));

  // Cells on both sides of the cached one, and a replaced entry.
  const QnGeometryCell below{shield, -1};
  const QnGeometryCell above{shield, 1};
  store.AddUpperEboundLowerWeightPairs(below, {{10, 0.125}});
  store.AddUpperEboundLowerWeightPairs(above, {{10, 0.0625}});
  store.AddUpperEboundLowerWeightPairs(shieldCell, {{10, 0.75}});
  // LookupReports last cleared the list before these registrations, so the replaced shield cell
  // accounts for the one report.
  EXPECT_EQ(reporter.Reports(), Errors({kPairsKnown}));

  struct {
    const QnGeometryCell& cell;
    double lowerWeight;
  } const sequence[] = {
      {shieldCell, 0.75}, {shieldCell, 0.75}, {below, 0.125},
      {above, 0.0625},    {coreCell, 0.25},   {shieldCell, 0.75},
      {outsideCell, 0},   {above, 0.0625},    {below, 0.125},
  };
  // Covers a repeat of the same cell, moves to its neighbours, a jump to another volume and a miss
  // in between; distinct weights reveal an answer taken from the wrong entry.
  for (const auto& s : sequence) {
    EXPECT_EQ(store.GetLowerWeight(s.cell, 1), s.lowerWeight)
        << s.cell.GetReplicaNumber();
    // Weight 0 marks exactly the unregistered cell here. The equality would not hold if
    // outsideCell were registered, since it would then have a weight and still not be known.
    EXPECT_EQ(store.IsKnown(s.cell), s.lowerWeight != 0);
  }
}

// Lookups in the orders of a particle's flight (on to the next entry, back
// to the one before, the same again), jumps, misses and lookups after a
// registration, at the first and the last entries: every answer and every
// report is that of a plain search of a map holding the same bands.
TEST_F(WeightWindowStoreTest, LookupsFromTheRememberedPositionAnswerAsASearch) {
  // The reference answer comes from find on a map of the same type, which has the same key order
  // but no remembered position.
  QnCellLowerWeightMap model;
  // Registrations in this test go through here so that store and model stay equal; adding to one
  // alone would make the comparison meaningless.
  const auto add = [&](const QnGeometryCell& cell, double lowerWeight) {
    store.AddUpperEboundLowerWeightPairs(cell, {{10, lowerWeight}});
    model[cell] = {{10, lowerWeight}};
  };
  for (int r = 0; r < 6; ++r) {
    // Replica 3 is left out to make a gap between 2 and 4, which the walk first meets as a miss
    // and then fills. The weights differ from cell to cell, so a neighbour's answer cannot pass
    // unnoticed.
    if (r != 3) add({shield, r}, 1.0 / (r + 1));
  }
  add({world, 0}, 2);  // the first entry: the world is declared first
  add({core, -1}, 3);
  add({core, INT_MAX}, 4);
  add({outside, 0}, 5);  // the last entry, outside the world
  ASSERT_EQ(reporter.Reports(), std::vector<Report>{});

  struct {
    QnGeometryCell cell;
    // When set, the cell is registered just before its lookup. Both such steps directly follow a
    // miss of the same cell, where a remembered position would be most misleading.
    bool registerFirst;
  } const walk[] = {
      {{shield, 0}, false},     {{shield, 1}, false},
      {{shield, 1}, false},     {{shield, 2}, false},
      {{shield, 3}, false},     {{shield, 3}, true},
      {{shield, 4}, false},     {{shield, 3}, false},
      {{shield, 2}, false},     {{shield, 0}, false},
      {{world, 0}, false},      {{world, -1}, false},
      {{world, 0}, false},      {{world, 1}, false},
      {{outside, 0}, false},    {{outside, 1}, false},
      {{outside, 0}, false},    {{core, INT_MAX}, false},
      {{core, INT_MIN}, false}, {{core, INT_MAX}, false},
      {{core, -1}, false},      {{shield, 5}, false},
      {{core, 0}, false},       {{core, 0}, true},
      {{core, -1}, false},      {{core, 0}, false},
      {{world, 0}, false},
  };
  int step = 0;
  for (const auto& w : walk) {
    SCOPED_TRACE("step " + std::to_string(step++));
    // The trace has already advanced step, so registering {shield, 3} at the step shown as 5
    // stores 106. Weights above 100 cannot be confused with the initial ones.
    if (w.registerFirst) add(w.cell, 100 + step);
    // Searched after the possible registration, so that the model includes the new cell.
    const auto found = model.find(w.cell);
    const bool registered = found != model.end();
    // Each entry has one bound, at 10: energy 1 is inside the band and 20 is beyond it. A
    // registered cell thus gives its weight and then -1, an unregistered one 0 both times.
    for (double energy : {1.0, 20.0}) {
      const bool inBand = registered && energy < 10;
      const double expected = !registered ? 0.0
                              : inBand    ? found->second.at(10)
                                          : -1.0;
      EXPECT_EQ(LookupReports(w.cell, energy, expected),
                !registered ? Errors({kNoCell})
                : inBand    ? std::vector<Report>{}
                            : Errors({NoBand("20")}));
    }
    // Being registered is not enough to be known: the cell of the outside volume is found by
    // lookups but fails the world check. Volumes are compared by address.
    EXPECT_EQ(store.IsKnown(w.cell),
              registered && &w.cell.GetPhysicalVolume() != &outside);
  }
}

TEST_F(WeightWindowStoreTest, WorksThroughTheInterface) {
  store.AddUpperEboundLowerWeightPairs(coreCell, {{10, 0.25}});
  // The queries go through a const reference to the base, so they must be const and virtual there;
  // registration is done on the concrete store.
  const QnVWeightWindowStore& base = store;
  EXPECT_EQ(&base.GetWorldVolume(), &world);
  EXPECT_TRUE(base.IsKnown(coreCell));
  EXPECT_FALSE(base.IsKnown(shieldCell));
  EXPECT_EQ(base.GetLowerWeight(coreCell, 1), 0.25);
}

// A store whose IsKnown answers as told and counts its calls.
class ScriptedKnownStore : public QnWeightWindowStore {
 public:
  using QnWeightWindowStore::QnWeightWindowStore;
  // Ignores the cell and the stored data, which lets a test make the answer disagree with the
  // actual contents.
  bool IsKnown(const QnGeometryCell&) const override {
    ++fCalls;
    return fAnswer;
  }
  bool fAnswer = false;
  // Mutable because IsKnown is const and still has to count.
  mutable int fCalls = 0;
};

TEST_F(WeightWindowStoreTest, RegistrationsAskAnOverriddenIsKnown) {
  ScriptedKnownStore scripted{world};
  scripted.SetGeneralUpperEnergyBounds({10});

  // A new cell said to be known is reported as already in the store.
  scripted.fAnswer = true;
  scripted.AddLowerWeights(shieldCell, {0.5});
  scripted.AddUpperEboundLowerWeightPairs(coreCell, {{10, 0.25}});
  EXPECT_EQ(reporter.Reports(), Errors({kLowerWeightsKnown, kPairsKnown}));
  // One question for each registration. The count also shows that the base class calls IsKnown
  // virtually and does not search its map for this check.
  EXPECT_EQ(scripted.fCalls, 2);

  // A registered cell said to be unknown is replaced without a report.
  reporter.Clear();
  scripted.fAnswer = false;
  // The cells swap methods: core was stored by pairs and is now replaced through the general
  // bounds, and shield the other way round. The lookups below must return the new weights.
  scripted.AddLowerWeights(coreCell, {0.125});
  scripted.AddUpperEboundLowerWeightPairs(shieldCell, {{10, 0.0625}});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(scripted.fCalls, 4);

  // Lookups do not ask it.
  EXPECT_EQ(scripted.GetLowerWeight(coreCell, 1), 0.125);
  EXPECT_EQ(scripted.GetLowerWeight(shieldCell, 1), 0.0625);
  EXPECT_EQ(scripted.fCalls, 4);
}

// A reporter that throws at any report of a registration leaves nothing of
// that call stored and the earlier data intact; the store goes on working.
TEST_F(WeightWindowStoreTest, ThrowingReporterLeavesTheStoreConsistent) {
  using Step = std::function<void(QnWeightWindowStore&)>;
  struct Lookup {
    double energy, lowerWeight;
  };
  struct {
    const char* name;
    Step setup;
    Step call;
    // The full sequence of reports from an undisturbed call; throwing at report n must leave
    // exactly the first n of them.
    std::vector<std::string> reports;
    std::vector<Lookup> before;  // the shield cell, as the setup left it
    std::vector<Lookup> after;   // once the call has completed
  } const cases[] = {
      {"AddLowerWeights, every check",
       [this](QnWeightWindowStore& s) {
         // No general bounds are set, the cell is known and one weight meets zero bounds, so the
         // call passes through all three reports. Once completed it leaves the cell without bands,
         // hence -1 at energy 1.
         s.AddUpperEboundLowerWeightPairs(shieldCell, {{2, 0.9}});
       },
       [this](QnWeightWindowStore& s) { s.AddLowerWeights(shieldCell, {0.5}); },
       {kNoBounds, kLowerWeightsKnown, Mismatch("1", "0")},
       {{1, 0.9}, {2, -1}},
       {{1, -1}}},
      {"AddLowerWeights, known cell and fewer weights",
       [this](QnWeightWindowStore& s) {
         // The call offers two weights for three bounds: when it completes, 0.7 and 0.6 fill the
         // lower bands and energy 50 loses the 0.1 it had.
         s.SetGeneralUpperEnergyBounds({1, 10, 100});
         s.AddLowerWeights(shieldCell, {0.5, 0.2, 0.1});
       },
       [this](QnWeightWindowStore& s) {
         s.AddLowerWeights(shieldCell, {0.7, 0.6});
       },
       {kLowerWeightsKnown, Mismatch("2", "3")},
       {{0.5, 0.5}, {5, 0.2}, {50, 0.1}},
       {{0.5, 0.7}, {5, 0.6}, {50, -1}}},
      {"AddUpperEboundLowerWeightPairs, known cell",
       [this](QnWeightWindowStore& s) {
         // The new bound at 3 lies between the old ones, so the energies separate the states: 3.5
         // gives 0.8 from the old bands and -1 from the new.
         s.AddUpperEboundLowerWeightPairs(shieldCell, {{2, 0.9}, {4, 0.8}});
       },
       [this](QnWeightWindowStore& s) {
         s.AddUpperEboundLowerWeightPairs(shieldCell, {{3, 0.1}});
       },
       {kPairsKnown},
       {{1, 0.9}, {2.5, 0.8}, {3.5, 0.8}},
       {{1, 0.1}, {2.5, 0.1}, {3.5, -1}}},
  };
  for (const auto& c : cases) {
    // Interrupts the call at each of its reports in turn, with a new store each time, so that a
    // partial write before a later report would be seen.
    for (std::size_t n = 1; n <= c.reports.size(); ++n) {
      SCOPED_TRACE(std::string(c.name) + ", throw at report " +
                   std::to_string(n));
      QnWeightWindowStore fresh{world};
      // A bystander cell, which neither the failed call nor the completed one may disturb.
      fresh.AddUpperEboundLowerWeightPairs(coreCell, {{10, 0.25}});
      c.setup(fresh);
      reporter.Clear();
      reporter.ThrowAt(n);
      EXPECT_THROW(c.call(fresh), ReporterThrow);
      // The report that throws is recorded too, so n reports are expected, not n - 1.
      const std::vector<std::string> seen(c.reports.begin(),
                                          c.reports.begin() + n);
      EXPECT_EQ(reporter.Reports(), Errors(seen));

      // Needed before the lookups: some of them, such as energy 2 in the first case, expect -1 and
      // give a report of their own.
      reporter.NeverThrow();
      for (const Lookup& l : c.before) {
        EXPECT_EQ(fresh.GetLowerWeight(shieldCell, l.energy), l.lowerWeight)
            << l.energy;
      }
      EXPECT_EQ(fresh.GetLowerWeight(coreCell, 1), 0.25);

      // The same call, once the reporter returns, completes.
      reporter.Clear();
      c.call(fresh);
      // The complete list again, including the report of a known cell: the failed attempt left the
      // earlier entry registered.
      EXPECT_EQ(reporter.Reports(), Errors(c.reports));
      for (const Lookup& l : c.after) {
        EXPECT_EQ(fresh.GetLowerWeight(shieldCell, l.energy), l.lowerWeight)
            << l.energy;
      }
      EXPECT_EQ(fresh.GetLowerWeight(coreCell, 1), 0.25);
    }
  }
}

TEST_F(WeightWindowStoreTest, ThrowingReporterKeepsTheOldGeneralBounds) {
  store.SetGeneralUpperEnergyBounds({1, 10, 100});
  reporter.ThrowAt(1);
  EXPECT_THROW(store.SetGeneralUpperEnergyBounds({5}), ReporterThrow);
  EXPECT_EQ(reporter.Reports(), Errors({kBoundsSet}));

  reporter.Clear();
  // Three weights fit without a report, so the three old bounds are still in place. Had the
  // replacement gone through before the throw, there would be one bound and a mismatch.
  store.AddLowerWeights(shieldCell, {0.5, 0.2, 0.1});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(store.GetLowerWeight(shieldCell, 50), 0.1);
}

TEST_F(WeightWindowStoreTest, ThrowingReporterOnLookups) {
  store.AddUpperEboundLowerWeightPairs(shieldCell, {{10, 0.5}});
  reporter.ThrowAlways();
  EXPECT_THROW(store.GetLowerWeight(coreCell, 1), ReporterThrow);
  // A successful lookup gives no report and so does not throw, even though the reporter would
  // throw at any. The failed lookup before it has not spoilt the store.
  EXPECT_EQ(store.GetLowerWeight(shieldCell, 1), 0.5);
  EXPECT_THROW(store.GetLowerWeight(shieldCell, 10), ReporterThrow);
  EXPECT_TRUE(store.IsKnown(shieldCell));
  EXPECT_FALSE(store.IsKnown(coreCell));
  // The two failed lookups were recorded before they threw. IsKnown adds nothing, even for a cell
  // it does not know.
  EXPECT_EQ(reporter.Descriptions(),
            (std::vector<std::string>{kNoCell, NoBand("10")}));
}

TEST_F(WeightWindowStoreTest, MapViewShowsEveryCellsBandsAsStored) {
  // The reference is taken while the map is empty and must go on showing the live contents; the
  // address check further down rules out a copy or a map rebuilt on request.
  const QnCellLowerWeightMap& view = store.GetCellLowerWeightMap();
  EXPECT_TRUE(view.empty());
  store.SetGeneralUpperEnergyBounds({1, 10});
  store.AddLowerWeights(shieldCell, {0.5, 0.25});
  store.AddUpperEboundLowerWeightPairs(coreCell, {{3, -1}, {kInf, kNaN}});
  store.AddUpperEboundLowerWeightPairs(outsideCell, {});
  // One weight for two bounds: a mismatch report, cleared below, and a single band up to 1.
  store.AddLowerWeights(worldCell, {0.125});
  reporter.Clear();

  EXPECT_EQ(&store.GetCellLowerWeightMap(), &view);
  // Being of the same map type, it sorts its cells as the store does, so the two can be walked
  // side by side whatever order the entries are listed in.
  const QnCellLowerWeightMap expected{{shieldCell, {{1, 0.5}, {10, 0.25}}},
                                      {coreCell, {{3, -1}, {kInf, kNaN}}},
                                      {outsideCell, {}},
                                      {worldCell, {{1, 0.125}}}};
  // Sizes are asserted, not just expected, here and for the bands: going on with unequal sizes
  // could move the second iterator past its end.
  ASSERT_EQ(view.size(), expected.size());
  auto want = expected.begin();
  for (const auto& [cell, bands] : view) {
    EXPECT_EQ(cell, want->first);
    ASSERT_EQ(bands.size(), want->second.size()) << cell;
    auto band = want->second.begin();
    for (const auto& [bound, weight] : bands) {
      EXPECT_EQ(bound, band->first);
      // Comparing the maps as a whole would fail on the NaN weight, which is unequal to itself, so
      // weights are compared one by one with two NaNs taken as a match.
      EXPECT_TRUE(weight == band->second ||
                  (std::isnan(weight) && std::isnan(band->second)));
      ++band;
    }
    ++want;
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

}  // namespace
