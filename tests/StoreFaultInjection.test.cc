// A reporter that throws at the n-th report of a fixed sequence of operations
// over both stores, for every n: the operation that threw must leave its
// store as it was, and every later operation and lookup must answer from
// that state. The sanitizer and memcheck runs check that nothing leaks.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnGeometryCellComp.hh"
#include "QnIStore.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "support/RecordingReporter.hh"
#include "support/TestWorld.hh"

using qntest::RecordingReporter;
using qntest::Report;
using qntest::ReporterThrow;
using qntest::TestWorld;

namespace {

using Bands = std::map<double, double>;

// The origin tells the two stores' reports apart; code and severity are the same for both.
Report IStoreError(const std::string& description) {
  return {"QnIStore::Error()", "GeomBias0002", QnFatalError, description};
}

Report WindowError(const std::string& description) {
  return {"QnWeightWindowStore::Error()", "GeomBias0002", QnFatalError,
          description};
}

// Both stores share one world, and a test run starts from a fresh, empty pair.
struct Stores {
  explicit Stores(const QnVPhysicalVolume& world)
      : importances(world), windows(world) {}
  QnIStore importances;
  QnWeightWindowStore windows;
};

// What the stores must hold.
struct Expected {
  // Changed only by the apply functions of the steps, so it never takes a value from the stores it
  // is compared with.
  std::map<QnGeometryCell, double, QnGeometryCellComp> importances;
  // Sorted, so weights pair with bounds in ascending order.
  std::set<double> bounds;
  std::map<QnGeometryCell, Bands, QnGeometryCellComp> bands;

  // The bands AddLowerWeights gives under the current general bounds.
  Bands ByGeneralBounds(const std::vector<double>& weights) const {
    // Reads the bounds held at the time of the call, because a throw may have kept an earlier set.
    // Bounds {2, 20, 200} with weights {0.4, 0.3} give {2: 0.4, 20: 0.3}; after a throw at "set
    // bounds again" the same weights pair with 1 and 10.
    Bands b;
    std::size_t i = 0;
    for (double bound : bounds) {
      // Bounds beyond the last weight get no band. Surplus weights are dropped when the loop runs
      // out of bounds, so empty bounds give a cell with no bands at all.
      if (i == weights.size()) break;
      b[bound] = weights[i++];
    }
    return b;
  }
};

// One operation of the sequence and what it stores once it has completed.
struct Step {
  const char* name;
  std::function<void(Stores&)> run;
  // Kept apart from run so that a throw in run skips it and the expectation stays at the state
  // before the step.
  std::function<void(Expected&)> apply;
};

// world > shield > core, and a volume outside the world.
class StoreFaultInjectionTest : public ::testing::Test {
 protected:
  // The order matters, since later steps rely on cells and bounds left by earlier ones. The
  // lambdas copy the local cells but reach shield and core through the fixture, so the steps must
  // not outlive it.
  std::vector<Step> Sequence() const {
    const QnGeometryCell world0(world, 0), shield0(shield, 0), core0(core, 0),
        core1(core, 1), core2(core, 2), outside0(outside, 0),
        outside1(outside, 1);
    const auto nothing = [](Expected&) {};
    return {
        {"add world",
         [=](Stores& s) { s.importances.AddImportanceGeometryCell(1, world0); },
         [=](Expected& e) { e.importances[world0] = 1; }},
        {"add negative",
         [=](Stores& s) {
           // A negative value is reported and, if the reporter returns, stored all the same.
           s.importances.AddImportanceGeometryCell(-2, shield, 0);
         },
         [=](Expected& e) { e.importances[shield0] = -2; }},
        {"add outside",
         [=](Stores& s) {
           s.importances.AddImportanceGeometryCell(3, outside0);
         },
         [=](Expected& e) { e.importances[outside0] = 3; }},
        {"add again",
         [=](Stores& s) {
           // Replaces the -2 with 4 after a report. If "add negative" threw, shield0 is still
           // absent and this becomes a first, silent add.
           s.importances.AddImportanceGeometryCell(4, shield0);
         },
         [=](Expected& e) { e.importances[shield0] = 4; }},
        {"change missing",
         [=](Stores& s) { s.importances.ChangeImportance(5, core, 1); },
         [=](Expected& e) { e.importances[core1] = 5; }},
        {"change all wrong",
         [=](Stores& s) { s.importances.ChangeImportance(-6, outside1); },
         [=](Expected& e) { e.importances[outside1] = -6; }},
        {"change registered",
         [=](Stores& s) { s.importances.ChangeImportance(7, core1); },
         [=](Expected& e) { e.importances[core1] = 7; }},
        {"look up missing",
         [=](Stores& s) { s.importances.GetImportance(core2); }, nothing},
        {"set bounds",
         [](Stores& s) {
           s.windows.SetGeneralUpperEnergyBounds({1, 10});
         },
         [](Expected& e) {
           e.bounds = {1, 10};
         }},
        {"add lower weights",
         [=](Stores& s) {
           s.windows.AddLowerWeights(shield0, {0.5, 0.2});
         },
         [=](Expected& e) {
           e.bands[shield0] = e.ByGeneralBounds({0.5, 0.2});
         }},
        {"set bounds again",
         [](Stores& s) {
           // Reported because bounds exist already, then replaced. The bands stored for shield0
           // keep their old bounds 1 and 10.
           s.windows.SetGeneralUpperEnergyBounds({2, 20, 200});
         },
         [](Expected& e) {
           e.bounds = {2, 20, 200};
         }},
        {"add fewer weights",
         [=](Stores& s) {
           // Two weights for three bounds: reported as a mismatch, yet the two pairs are stored.
           s.windows.AddLowerWeights(core0, {0.4, 0.3});
         },
         [=](Expected& e) {
           e.bands[core0] = e.ByGeneralBounds({0.4, 0.3});
         }},
        {"add known cell",
         [=](Stores& s) {
           s.windows.AddLowerWeights(shield0, {0.9, 0.8, 0.7});
         },
         [=](Expected& e) {
           e.bands[shield0] = e.ByGeneralBounds({0.9, 0.8, 0.7});
         }},
        {"add own bands outside",
         [=](Stores& s) {
           // The window store takes a cell outside the world without a report, unlike the
           // importance store.
           s.windows.AddUpperEboundLowerWeightPairs(outside0, {{5, 0.05}});
         },
         [=](Expected& e) {
           e.bands[outside0] = {{5, 0.05}};
         }},
        {"add own bands to a known cell",
         [=](Stores& s) {
           // The new list replaces all of core0's bands rather than merging with them.
           s.windows.AddUpperEboundLowerWeightPairs(core0, {{3, 0.3}});
         },
         [=](Expected& e) {
           e.bands[core0] = {{3, 0.3}};
         }},
        {"clear bounds",
         [](Stores& s) { s.windows.SetGeneralUpperEnergyBounds({}); },
         [](Expected& e) { e.bounds.clear(); }},
        {"add without bounds",
         [=](Stores& s) { s.windows.AddLowerWeights(world0, {0.1}); },
         [=](Expected& e) { e.bands[world0] = e.ByGeneralBounds({0.1}); }},
        {"look up above every band",
         [=](Stores& s) { s.windows.GetLowerWeight(shield0, 1e9); }, nothing},
        {"look up missing cell",
         [=](Stores& s) { s.windows.GetLowerWeight(core2, 1); }, nothing},
    };
  }

  // Every probe cell of both stores answers from `e`: stored values without
  // a report, missing ones with theirs.
  void ExpectState(const Stores& s, const Expected& e) {
    // The text is what a report prints for the value, such as 1e+09. The energies include exact
    // bounds (1, 3, 5, 10, 200) as well as points between, below and above them.
    struct {
      double value;
      const char* printed;
    } const energies[] = {{-1, "-1"},   {0.5, "0.5"},  {1, "1"},
                          {2.5, "2.5"}, {3, "3"},      {5, "5"},
                          {10, "10"},   {15, "15"},    {150, "150"},
                          {200, "200"}, {1e9, "1e+09"}};
    for (const QnVPhysicalVolume* volume : {&world, &shield, &core, &outside}) {
      // Three replicas of four volumes make twelve cells, some never stored, so a stray entry left
      // by a failed operation shows up too.
      for (int replica = 0; replica < 3; ++replica) {
        const QnGeometryCell cell(*volume, replica);
        SCOPED_TRACE(::testing::PrintToString(cell));
        const bool inWorld = volume != &outside;

        reporter.Clear();
        const auto importance = e.importances.find(cell);
        if (importance != e.importances.end()) {
          EXPECT_EQ(s.importances.GetImportance(cell), importance->second);
          EXPECT_EQ(s.importances.GetImportance(*volume, replica),
                    importance->second);
          EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
        } else {
          // Only the volume and replica overload is asked here: the cell overload adds a listing
          // of the whole map to its report.
          EXPECT_EQ(s.importances.GetImportance(*volume, replica), 0.0);
          EXPECT_EQ(reporter.Reports(),
                    std::vector<Report>{IStoreError(
                        "GetImportance() - Region does not exist!")});
        }
        // A cell outside the world is never known, even when its importance is stored and can be
        // read.
        EXPECT_EQ(s.importances.IsKnown(cell),
                  inWorld && importance != e.importances.end());

        const auto bands = e.bands.find(cell);
        EXPECT_EQ(s.windows.IsKnown(cell), inWorld && bands != e.bands.end());
        for (const auto& energy : energies) {
          reporter.Clear();
          const double found = s.windows.GetLowerWeight(cell, energy.value);
          if (bands == e.bands.end()) {
            EXPECT_EQ(found, 0.0);
            EXPECT_EQ(reporter.Reports(),
                      std::vector<Report>{WindowError(
                          "GetLowerWitgh() - Cell does not exist!")});
            // There is no band map to search for a missing cell, so the code below must not be
            // reached.
            continue;
          }
          // Finds the first bound strictly above the energy. With {1: 0.5, 10: 0.2}, energy 1
          // gives 0.2 and energy 10 finds nothing, hence -1. A cell stored with no bands takes
          // that branch for every energy.
          const auto band = bands->second.upper_bound(energy.value);
          if (band != bands->second.end()) {
            EXPECT_EQ(found, band->second) << energy.printed;
            EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
          } else {
            EXPECT_EQ(found, -1.0) << energy.printed;
            EXPECT_EQ(reporter.Reports(),
                      std::vector<Report>{WindowError(
                          "GetLowerWitgh() - Couldn't find lower weight "
                          "bound.\nEnergy: " +
                          std::string(energy.printed) + ".")});
          }
        }
      }
    }
    // The checks above wipe the recorded reports, so callers must compare theirs before calling
    // this.
    reporter.Clear();
  }

  RecordingReporter reporter;
  // Must be declared before the references below, whose initialisers call it.
  TestWorld geometry;
  const QnVPhysicalVolume& world = geometry.World();
  const QnVPhysicalVolume& shield = geometry.Shield();
  const QnVPhysicalVolume& core = geometry.Core();
  const QnVPhysicalVolume& outside = geometry.Outside();
};

TEST_F(StoreFaultInjectionTest,
       SequenceReportsAsExpectedWhenTheReporterReturns) {
  const std::vector<Step> steps = Sequence();
  Stores stores(world);
  Expected expected;
  for (const Step& step : steps) {
    step.run(stores);
    step.apply(expected);
  }
  // Seventeen reports, eight from the importance store and nine from the window store. A step may
  // give several: "change all wrong" gives three and "add without bounds" two, while five steps
  // give none.
  const std::vector<Report> reports = {
      IStoreError("AddImportanceGeometryCell() - Invalid importance value "
                  "given."),
      IStoreError("AddImportanceGeometryCell() - Physical volume not found!"),
      IStoreError("AddImportanceGeometryCell() - Region already existing!"),
      IStoreError("ChangeImportance() - Region does not exist!"),
      IStoreError("ChangeImportance() - Invalid importance value given."),
      IStoreError("ChangeImportance() - Physical volume not found!"),
      IStoreError("ChangeImportance() - Region does not exist!"),
      // The map in address order: the fixture's volumes in declaration order.
      IStoreError(
          "GetImportance() - Region does not exist!\nGeometry cell, Volume "
          "name = Core, Replica number = 2, not found in: "
          "Volume name = World, Replica number = 0, importance = 1\n"
          "Volume name = Shield, Replica number = 0, importance = 4\n"
          "Volume name = Core, Replica number = 1, importance = 7\n"
          "Volume name = Outside, Replica number = 0, importance = 3\n"
          "Volume name = Outside, Replica number = 1, importance = -6\n."),
      WindowError("SetGeneralUpperEnergyBounds() - Energy bounds already set."),
      WindowError("AddLowerWeights() - Mismatch between number of lower "
                  "weights (2) and energy bounds (3)!"),
      WindowError("AddLowerWeights() - Cell already in the store."),
      WindowError("AddUpperEboundLowerWeightPairs() - Cell already in the "
                  "store."),
      WindowError("SetGeneralUpperEnergyBounds() - Energy bounds already set."),
      WindowError("AddLowerWeights() - No general upper energy limits set!"),
      WindowError("AddLowerWeights() - Mismatch between number of lower "
                  "weights (1) and energy bounds (0)!"),
      WindowError("GetLowerWitgh() - Couldn't find lower weight bound.\n"
                  "Energy: 1e+09."),
      WindowError("GetLowerWitgh() - Cell does not exist!"),
  };
  EXPECT_EQ(reporter.Reports(), reports);
  ExpectState(stores, expected);
}

TEST_F(StoreFaultInjectionTest,
       EveryReportThrowsOnceAndTheStoresStayConsistent) {
  const std::vector<Step> steps = Sequence();
  std::vector<Report> all;
  {
    // A run without throws collects the full list; the inner scope destroys its stores before the
    // real runs begin.
    Stores dry(world);
    for (const Step& step : steps) step.run(dry);
    all = reporter.Reports();
  }
  // Pins the number of throw points, so a step that gains or loses a report is noticed here.
  ASSERT_EQ(all.size(), 17u);

  // Reports count from 1, so n is also how many have been recorded when the throw comes.
  for (std::size_t n = 1; n <= all.size(); ++n) {
    SCOPED_TRACE("throw at report " + std::to_string(n));
    Stores stores(world);
    Expected expected;
    reporter.Clear();
    reporter.ThrowAt(n);
    std::size_t throws = 0;
    for (const Step& step : steps) {
      try {
        // A throw leaves before apply. For n = 6 it comes at the second of the three reports of
        // "change all wrong", and outside1 must still be absent.
        step.run(stores);
        step.apply(expected);
      } catch (const ReporterThrow&) {
        ++throws;
        SCOPED_TRACE(std::string("thrown by ") + step.name);
        // The report that threw is recorded too. Later reports are not compared with this list, as
        // the skipped step may change them: after n = 1, "add again" has nothing to report.
        EXPECT_EQ(reporter.Reports(),
                  std::vector<Report>(all.begin(), all.begin() + n));
        // Checked at once, before a later step could overwrite what the failed one left behind.
        ExpectState(stores, expected);
      }
    }
    // Exactly one step fails in a run; the others complete and are applied.
    EXPECT_EQ(throws, 1u);
    ExpectState(stores, expected);
  }
}

}  // namespace
