/*
 * Checks an importance store, which maps a geometry cell (a physical volume and a replica number)
 * to a double, by comparing both its answers and the exact reports it makes. The fixture builds a
 * small world, a store on it and a recording reporter; tests clear the reporter after set-up, so
 * that a comparison sees just the calls under test. Expected messages are put together from the
 * constants and helpers at the top, and the stored map can be read back from the text of a
 * deliberately missed lookup. A table drives the registrations, and two longer tests replay a
 * sequence of calls against a plain map used as the model.
 */
#include "QnIStore.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "QnVPhysicalVolume.hh"
#include "support/CapturedStream.hh"
#include "support/CountingLogicalVolume.hh"
#include "support/RecordingReporter.hh"
#include "support/TestWorld.hh"

using qntest::CapturedStream;
using qntest::CountingLogicalVolume;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::ReporterThrow;
using qntest::TestWorld;

namespace {

// Checked at compile time: the interface can be deleted through a base pointer, and a store can be
// neither copied nor moved, so an address or reference to one keeps meaning the same store.
static_assert(std::is_abstract_v<QnVIStore>);
static_assert(std::has_virtual_destructor_v<QnVIStore>);
static_assert(!std::is_copy_constructible_v<QnIStore>);
static_assert(!std::is_copy_assignable_v<QnIStore>);
static_assert(!std::is_move_constructible_v<QnIStore>);
static_assert(!std::is_move_assignable_v<QnIStore>);

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so expectations that involve it go through Same() and not
// through EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// This is the full message of a missed lookup by volume and replica number; a missed lookup by
// cell starts with it and goes on as MissingCell() shows.
const std::string kMissing = "GetImportance() - Region does not exist!";
// One call can make several of these reports. The invalid value comes first, then the volume
// outside the world, then the cell that is already there (add) or not there (change).
const std::string kAddInvalid =
    "AddImportanceGeometryCell() - Invalid importance value given.";
const std::string kAddOutside =
    "AddImportanceGeometryCell() - Physical volume not found!";
const std::string kAddExisting =
    "AddImportanceGeometryCell() - Region already existing!";
const std::string kChangeInvalid =
    "ChangeImportance() - Invalid importance value given.";
const std::string kChangeOutside =
    "ChangeImportance() - Physical volume not found!";
const std::string kChangeMissing =
    "ChangeImportance() - Region does not exist!";

// The reports expected of the store differ in their description alone. Although the severity is
// fatal, the call carries on when the reporter returns, which is why a list of several reports can
// be expected from one call.
Report Error(const std::string& description) {
  return {"QnIStore::Error()", "GeomBias0002", QnFatalError, description};
}

// Keeps the order given, and the comparison of vectors then checks the order of the reports too.
// An empty list stands for a call that reports nothing.
std::vector<Report> Errors(const std::vector<std::string>& descriptions) {
  std::vector<Report> reports;
  for (const std::string& d : descriptions) reports.push_back(Error(d));
  return reports;
}

// The message of a missed lookup by cell: the cell as printed, and the whole
// map as printed.
std::string MissingCell(const std::string& cell, const std::string& map) {
  // Each map line ends in a newline, so the closing full stop stands on a line of its own, or
  // directly after "in: " when the map is empty.
  return kMissing + "\nGeometry cell, " + cell + ", not found in: " + map + ".";
}

// Equal and of the same sign, or both NaN.
bool Same(double a, double b) {
  // Plain == would accept 0.0 for -0.0 and reject NaN for NaN. The sign of a NaN is left out of
  // the comparison.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Names a volume in the static table of cases, which is built before any fixture and its volumes
// exist; Volume() turns it into the real one.
enum Where { kWorld, kShield, kCore, kOutside };

// world > shield > core, a volume outside the world, and a probe volume (also
// outside) that no test registers.
class IStoreTest : public ::testing::Test {
 protected:
  const QnVPhysicalVolume& Volume(Where where) const {
    switch (where) {
      case kWorld:
        return world;
      case kShield:
        return shield;
      case kCore:
        return core;
      case kOutside:
        // Leaves the switch for the return below it, so that a value without a case of its own
        // still yields a valid reference.
        break;
    }
    return outside;
  }

  // The whole map of a store, as the message of a missed lookup shows it.
  std::string MapOf(const QnIStore& s) const {
    // The probe's report has to land here and not in the fixture's reporter. When this one goes
    // out of scope the fixture's is in use again, and callers go on to read their own reports from
    // it.
    RecordingReporter quiet;
    // Made for its message, which carries the whole map; the importance returned is ignored. It
    // has to miss, hence a volume that is not registered.
    s.GetImportance(QnGeometryCell(probe, 0));
    // Built with an empty map, this ends in "in: " and the full stop. Dropping that last character
    // gives the exact text that comes before the map.
    const std::string head =
        MissingCell("Volume name = Probe, Replica number = 0", "");
    if (quiet.Reports().size() != 1) {
      ADD_FAILURE() << "the probe lookup made " << quiet.Reports().size()
                    << " reports";
      return {};
    }
    const std::string& text = quiet.Reports()[0].description;
    const std::string prefix = head.substr(0, head.size() - 1);
    // An empty text fails the first test before back() is called. A text equal to the prefix ends
    // in a space and fails the second, so the length computed below cannot drop under zero.
    if (text.compare(0, prefix.size(), prefix) != 0 || text.back() != '.') {
      ADD_FAILURE() << "not a missed lookup: " << text;
      return {};
    }
    // The text is prefix, map and full stop, so the map's length is the total less the prefix less
    // one; for an empty map that is 0.
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
  }

  // The map printer ends each entry with a newline, so this is the number of entries in a printed
  // map.
  static std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Members are built in the order declared, so that order matters: the reporter is there before
  // the store and outlives it, the geometry comes before the references bound to its volumes, and
  // the world before the store that takes it.
  RecordingReporter reporter;
  TestWorld geometry;
  // Counts how often it is asked about a volume, which lets tests tell when the store makes its
  // check against the world.
  const CountingLogicalVolume& worldLV = geometry.WorldLogical();
  const QnVPhysicalVolume& world = geometry.World();
  const QnVPhysicalVolume& shield = geometry.Shield();
  const QnVPhysicalVolume& core = geometry.Core();
  const QnVPhysicalVolume& outside = geometry.Outside();
  const QnVPhysicalVolume& probe = geometry.Add("Probe", nullptr, &outside);
  QnIStore store{world};
};

// A miss returns 0, which is also a value that can be registered, so the report is what tells the
// two apart. IsKnown answers no without one.
TEST_F(IStoreTest, EmptyStoreKnowsNoCellAndReportsEveryLookup) {
  EXPECT_EQ(&store.GetWorldVolume(), &world);
  struct {
    QnGeometryCell cell;
    const char* printed;
  } const cases[] = {
      {{world, 0}, "Volume name = World, Replica number = 0"},
      {{shield, -1}, "Volume name = Shield, Replica number = -1"},
      {{outside, 7}, "Volume name = Outside, Replica number = 7"},
  };
  for (const auto& c : cases) {
    reporter.Clear();
    EXPECT_FALSE(store.IsKnown(c.cell));
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

    EXPECT_EQ(store.GetImportance(c.cell), 0.0);
    EXPECT_EQ(reporter.Reports(),
              std::vector<Report>{Error(MissingCell(c.printed, ""))});

    reporter.Clear();
    EXPECT_EQ(store.GetImportance(c.cell.GetPhysicalVolume(),
                                  c.cell.GetReplicaNumber()),
              0.0);
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kMissing)});
  }
}

TEST_F(IStoreTest, MissedLookupByCellShowsTheCellAndTheWholeMap) {
  // Added as replicas 1, -1, 0 but expected in the message as -1, 0, 1, since the map is sorted by
  // cell and not by insertion. 1.0 / 3 appears as 0.333333 because a stream shows six significant
  // digits by default.
  store.AddImportanceGeometryCell(1.0 / 3, shield, 1);
  store.AddImportanceGeometryCell(0.5, shield, -1);
  store.AddImportanceGeometryCell(2, shield, 0);
  ASSERT_EQ(reporter.Reports(), std::vector<Report>{});

  EXPECT_EQ(store.GetImportance(QnGeometryCell(core, 0)), 0.0);
  const std::string map =
      "Volume name = Shield, Replica number = -1, importance = 0.5\n"
      "Volume name = Shield, Replica number = 0, importance = 2\n"
      "Volume name = Shield, Replica number = 1, importance = 0.333333\n";
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error(
                MissingCell("Volume name = Core, Replica number = 0", map))});

  // The form by volume and replica number names neither.
  reporter.Clear();
  EXPECT_EQ(store.GetImportance(shield, 2), 0.0);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kMissing)});
}

TEST_F(IStoreTest, RegisteredCellsGiveTheirImportanceWithoutReport) {
  // The values cover both ends of the range: a registered 0, which must not be taken for a miss,
  // the smallest positive double 4.9e-324, a huge one and infinity. All have to come back
  // unchanged from both forms of lookup.
  struct {
    QnGeometryCell cell;
    double importance;
  } const cases[] = {
      {{world, 0}, 1},     {{shield, 0}, 0},      {{shield, 1}, 2.5},
      {{core, -1}, 1e300}, {{core, 0}, 4.9e-324}, {{core, 1}, kInf},
      {{outside, 3}, 6},
  };
  for (const auto& c : cases) {
    store.AddImportanceGeometryCell(c.importance, c.cell);
  }
  reporter.Clear();  // the infinity and the volume outside were reported
  for (const auto& c : cases) {
    EXPECT_TRUE(Same(store.GetImportance(c.cell), c.importance)) << c.cell;
    EXPECT_TRUE(Same(store.GetImportance(c.cell.GetPhysicalVolume(),
                                         c.cell.GetReplicaNumber()),
                     c.importance))
        << c.cell;
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST_F(IStoreTest, OnlyTheWorldIsInTheWorldWithoutAskingItsLogicalVolume) {
  store.AddImportanceGeometryCell(1, world, 0);
  store.AddImportanceGeometryCell(2, shield, 0);
  store.AddImportanceGeometryCell(3, core, 0);
  store.AddImportanceGeometryCell(4, outside, 0);  // reported, stored
  reporter.Clear();

  struct {
    QnGeometryCell cell;
    bool known;
    // How many times IsKnown asks the world's logical volume. The world itself is recognised
    // without a question, yet replica 5 of it is unknown because it was not registered. Replica 0
    // of the outside volume is registered and still unknown, because the question is answered no.
    std::size_t questions;
  } const cases[] = {
      {{world, 0}, true, 0},    {{world, 5}, false, 0},
      {{shield, 0}, true, 1},   {{shield, 1}, false, 1},
      {{core, 0}, true, 1},     {{outside, 0}, false, 1},
      {{outside, 1}, false, 1},
  };
  for (const auto& c : cases) {
    // The counter still holds the questions asked while registering, so the difference is compared
    // and not the total.
    const std::size_t before = worldLV.Calls();
    EXPECT_EQ(store.IsKnown(c.cell), c.known) << c.cell;
    EXPECT_EQ(worldLV.Calls() - before, c.questions) << c.cell;
    if (c.questions > 0) {
      // The question has to be about the volume of the cell itself, not about its mother or the
      // world.
      EXPECT_EQ(worldLV.LastAsked(), &c.cell.GetPhysicalVolume());
    }
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  // Lookups make no world check: the cell outside has its importance.
  const std::size_t before = worldLV.Calls();
  EXPECT_EQ(store.GetImportance(QnGeometryCell(outside, 0)), 4.0);
  EXPECT_EQ(store.GetImportance(outside, 0), 4.0);
  EXPECT_EQ(store.GetImportance(QnGeometryCell(shield, 0)), 2.0);
  EXPECT_EQ(worldLV.Calls(), before);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  // Registering asks once for a volume inside, never for the world.
  store.ChangeImportance(5, world, 0);
  store.AddImportanceGeometryCell(6, world, 1);
  EXPECT_EQ(worldLV.Calls(), before);
  store.ChangeImportance(7, core, 0);
  EXPECT_EQ(worldLV.Calls(), before + 1);
  store.AddImportanceGeometryCell(8, QnGeometryCell(core, 1));
  EXPECT_EQ(worldLV.Calls(), before + 2);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// One registration: what it reports and what it stores, in either form.
enum Operation { kAdd, kChange };

struct RegistrationCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  Operation operation;
  double importance;
  Where where;
  bool registered;  // before the call, with importance 5
  // In the order in which the call has to make them; empty when it must be silent.
  std::vector<std::string> messages;
};

// GoogleTest prints a parameter through this when a case fails; without it the message would show
// raw bytes or members in place of the case's name. It has to live in the namespace of the type to
// be found.
std::ostream& operator<<(std::ostream& out, const RegistrationCase& c) {
  return out << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class IStoreRegistrationTest
    : public IStoreTest,
      public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(IStoreRegistrationTest, ReportsInOrderThenStores) {
  const RegistrationCase& c = GetParam();
  const QnVPhysicalVolume& volume = Volume(c.where);
  // The neighbours are then replicas -3 and -1, so the cell under test lies between two entries of
  // the same volume.
  const int replica = -2;
  const QnGeometryCell cell(volume, replica);
  // Runs the case once for each form of the call, on a fresh store each time, because both forms
  // must report and store alike.
  for (const bool byVolume : {false, true}) {
    SCOPED_TRACE(byVolume ? "by volume and replica number" : "by cell");
    QnIStore fresh(world);
    // Neighbours on both sides of the cell, which must keep their entries.
    fresh.AddImportanceGeometryCell(7, volume, replica - 1);
    fresh.AddImportanceGeometryCell(9, volume, replica + 1);
    // The 5 differs from the importances that the table passes in, so a value left unreplaced
    // would show up below.
    if (c.registered) fresh.AddImportanceGeometryCell(5, cell);
    // For the outside volume the set-up calls were reported as well; those reports must not count.
    reporter.Clear();

    if (c.operation == kAdd) {
      if (byVolume) {
        fresh.AddImportanceGeometryCell(c.importance, volume, replica);
      } else {
        fresh.AddImportanceGeometryCell(c.importance, cell);
      }
    } else {
      if (byVolume) {
        fresh.ChangeImportance(c.importance, volume, replica);
      } else {
        fresh.ChangeImportance(c.importance, cell);
      }
    }
    EXPECT_EQ(reporter.Reports(), Errors(c.messages));

    reporter.Clear();
    // The value is stored whatever was reported: an invalid number, a volume outside, an add over
    // an existing cell and a change of a missing one all leave the new importance behind.
    EXPECT_TRUE(Same(fresh.GetImportance(cell), c.importance));
    EXPECT_EQ(fresh.GetImportance(volume, replica - 1), 7.0);
    EXPECT_EQ(fresh.GetImportance(volume, replica + 1), 9.0);
    // After the call the cell is registered in all cases, so being known depends on the world
    // check alone.
    EXPECT_EQ(fresh.IsKnown(cell), c.where != kOutside);
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
    // The two neighbours and the cell itself, whether it was there before or not. A second entry
    // for the same cell, or a lost neighbour, would change the count.
    EXPECT_EQ(Lines(MapOf(fresh)), 3u);
  }
}

// Columns are name, operation, importance, volume, registered before, and expected messages. The
// three checks are tried singly and combined, which shows that one failed check does not stop the
// next. Negative zero counts as zero or more, so it passes without a report, and the comparison by
// Same() makes sure its sign is kept; -4.9e-324, the closest double below zero, is already
// reported.
const RegistrationCase kRegistrations[] = {
    {"AddNew", kAdd, 2, kShield, false, {}},
    {"AddWorld", kAdd, 2, kWorld, false, {}},
    {"AddDeep", kAdd, 2, kCore, false, {}},
    {"AddZero", kAdd, 0, kShield, false, {}},
    {"AddNegativeZero", kAdd, -0.0, kShield, false, {}},
    // Not a finite number of zero or more: reported, and stored all the same.
    {"AddNaN", kAdd, kNaN, kShield, false, {kAddInvalid}},
    {"AddNegativeNaN", kAdd, -kNaN, kCore, false, {kAddInvalid}},
    {"AddInfinity", kAdd, kInf, kShield, false, {kAddInvalid}},
    {"AddLargest", kAdd, 1.7976931348623157e308, kShield, false, {}},
    {"AddSubnormal", kAdd, 4.9e-324, kShield, false, {}},
    {"AddNaNExisting", kAdd, kNaN, kShield, true, {kAddInvalid, kAddExisting}},
    {"AddNegative", kAdd, -1, kShield, false, {kAddInvalid}},
    {"AddTiniestNegative", kAdd, -4.9e-324, kCore, false, {kAddInvalid}},
    {"AddNegativeInfinity", kAdd, -kInf, kWorld, false, {kAddInvalid}},
    {"AddOutside", kAdd, 2, kOutside, false, {kAddOutside}},
    {"AddExisting", kAdd, 2, kCore, true, {kAddExisting}},
    {"AddExistingWorld", kAdd, 2, kWorld, true, {kAddExisting}},
    {"AddNegativeOutside",
     kAdd,
     -1,
     kOutside,
     false,
     {kAddInvalid, kAddOutside}},
    {"AddNegativeExisting",
     kAdd,
     -1,
     kShield,
     true,
     {kAddInvalid, kAddExisting}},
    {"AddOutsideExisting",
     kAdd,
     2,
     kOutside,
     true,
     {kAddOutside, kAddExisting}},
    {"AddAllWrong",
     kAdd,
     -1,
     kOutside,
     true,
     {kAddInvalid, kAddOutside, kAddExisting}},
    {"ChangeRegistered", kChange, 3, kShield, true, {}},
    {"ChangeWorld", kChange, 3, kWorld, true, {}},
    {"ChangeToZero", kChange, 0, kCore, true, {}},
    {"ChangeToNegativeZero", kChange, -0.0, kCore, true, {}},
    {"ChangeToNaN", kChange, kNaN, kCore, true, {kChangeInvalid}},
    {"ChangeToInfinity", kChange, kInf, kShield, true, {kChangeInvalid}},
    {"ChangeToNegativeInfinity", kChange, -kInf, kCore, true, {kChangeInvalid}},
    {"ChangeToInfinityOutside",
     kChange,
     kInf,
     kOutside,
     true,
     {kChangeInvalid, kChangeOutside}},
    {"ChangeNegative", kChange, -1, kCore, true, {kChangeInvalid}},
    {"ChangeOutside", kChange, 3, kOutside, true, {kChangeOutside}},
    {"ChangeMissing", kChange, 3, kShield, false, {kChangeMissing}},
    {"ChangeMissingWorld", kChange, 3, kWorld, false, {kChangeMissing}},
    {"ChangeNegativeOutside",
     kChange,
     -1,
     kOutside,
     true,
     {kChangeInvalid, kChangeOutside}},
    {"ChangeNegativeMissing",
     kChange,
     -1,
     kShield,
     false,
     {kChangeInvalid, kChangeMissing}},
    {"ChangeOutsideMissing",
     kChange,
     3,
     kOutside,
     false,
     {kChangeOutside, kChangeMissing}},
    {"ChangeAllWrong",
     kChange,
     -1,
     kOutside,
     false,
     {kChangeInvalid, kChangeOutside, kChangeMissing}},
};

// The last argument names each test after its case; by default GoogleTest would number them, and a
// new row in the middle would shift the numbers.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, IStoreRegistrationTest, ::testing::ValuesIn(kRegistrations),
    [](const ::testing::TestParamInfo<RegistrationCase>& c) {
      return std::string(c.param.name);
    });

// Every lookup answers what a fresh search would, whatever was looked up,
// inserted or changed before it.
TEST_F(IStoreTest, CachedPositionNeverGivesAStaleAnswer) {
  enum class Act { Get, GetByVolume, Known, Add, Change };
  // The script refers to these by index, and the same index is the key in the model. Two replicas
  // of a volume, other volumes and one outside the world give the lookups different places in the
  // map to move between.
  const QnGeometryCell cells[] = {{shield, 0}, {shield, 1}, {core, 0},
                                  {core, -1},  {world, 0},  {outside, 0}};
  struct {
    Act act;
    int cell;
  } const script[] = {
      {Act::Get, 0},    {Act::Known, 0},       {Act::Add, 0},
      {Act::Get, 0},    {Act::Known, 0},       {Act::GetByVolume, 1},
      {Act::Add, 1},    {Act::Get, 0},         {Act::Get, 1},
      {Act::Get, 0},    {Act::GetByVolume, 1}, {Act::Get, 1},
      {Act::Change, 1}, {Act::Get, 1},         {Act::Get, 0},
      {Act::Change, 0}, {Act::GetByVolume, 0}, {Act::Known, 2},
      {Act::Add, 2},    {Act::Add, 3},         {Act::Add, 4},
      {Act::Get, 0},    {Act::Known, 5},       {Act::Get, 0},
      {Act::Known, 3},  {Act::Get, 5},         {Act::Add, 5},
      {Act::Known, 5},  {Act::Get, 5},         {Act::Known, 4},
      {Act::Change, 4}, {Act::Get, 4},         {Act::Get, 2},
      {Act::Change, 2}, {Act::Known, 2},       {Act::GetByVolume, 2},
      {Act::Get, 3},    {Act::Get, 1},
  };
  // Holds what the store should answer. An index that is absent stands for an unregistered cell:
  // importance 0 and one report.
  std::map<int, double> model;
  // Goes up by 1 with each write, so no two writes store the same value and an outdated answer
  // cannot pass. Cell 0 is added with 0.5, cell 1 with 1.5 and changed to 2.5, then cell 0 is
  // changed to 3.5, which the next lookup by volume must return.
  double next = 0.5;
  int step = 0;
  for (const auto& s : script) {
    SCOPED_TRACE("step " + std::to_string(step++));
    const QnGeometryCell& cell = cells[s.cell];
    const bool registered = model.count(s.cell) != 0;
    // operator[] inserts a missing key, so it is used here only once the cell is known to be in
    // the model.
    const double expected = registered ? model[s.cell] : 0.0;
    reporter.Clear();
    switch (s.act) {
      case Act::Get:
        EXPECT_EQ(store.GetImportance(cell), expected);
        // Just the count is compared for a lookup by cell, because its message holds the whole
        // map.
        EXPECT_EQ(reporter.Reports().size(), registered ? 0u : 1u);
        break;
      case Act::GetByVolume:
        EXPECT_EQ(store.GetImportance(cell.GetPhysicalVolume(),
                                      cell.GetReplicaNumber()),
                  expected);
        EXPECT_EQ(reporter.Reports(),
                  registered ? std::vector<Report>{}
                             : std::vector<Report>{Error(kMissing)});
        break;
      case Act::Known:
        // Cell 5 is outside the world and stays unknown even after the script adds it, although
        // its importance can be looked up.
        EXPECT_EQ(store.IsKnown(cell),
                  registered && &cell.GetPhysicalVolume() != &outside);
        break;
      // Reports from adds and changes are not compared here; the one for the outside cell is
      // dropped by the Clear() of the next step.
      case Act::Add:
        store.AddImportanceGeometryCell(next, cell);
        model[s.cell] = next;
        next += 1;
        break;
      case Act::Change:
        store.ChangeImportance(next, cell);
        model[s.cell] = next;
        next += 1;
        break;
    }
  }
}

std::string Printed(const QnGeometryCell& cell) {
  std::ostringstream out;
  out << cell;
  return out.str();
}

// Declared ahead of its definition because the next test needs it to build the expected message.
std::string Printed(const QnCellImportanceMap& map);

// Lookups in the orders of a particle's flight (on to the next entry, back
// to the one before, the same again), jumps, misses and lookups after an
// insert, at the first and the last entries: every answer and every report
// is that of a plain search of a map holding the same entries.
TEST_F(IStoreTest, LookupsFromTheRememberedPositionAnswerAsASearch) {
  // It has the store's own map type, so its entries have the same order and its printed form is
  // the text expected in a miss report.
  QnCellImportanceMap model;
  // Registrations in this test go through here, so that the store and the model hold the same
  // entries at each lookup.
  const auto add = [&](const QnGeometryCell& cell, double importance) {
    store.AddImportanceGeometryCell(importance, cell);
    model[cell] = importance;
  };
  // Gives replicas 0, 1, 2, 4 and 5 the importances 1, 2, 4, 16 and 32. Replica 3 is left out so
  // that the walk meets a gap between two entries and later fills it.
  for (int r = 0; r < 6; ++r) {
    if (r != 3) add({shield, r}, 1 << r);
  }
  add({world, 0}, 0.5);  // the first entry: the world is declared first
  add({core, -1}, 3);
  add({core, 0}, 5);
  add({core, INT_MAX}, 7);  // the last entry
  ASSERT_EQ(reporter.Reports(), std::vector<Report>{});

  struct {
    QnGeometryCell cell;
    bool insertFirst;  // register the cell just before looking it up
  } const walk[] = {
      // On through the shield and back, with the gap at replica 3.
      {{shield, 0}, false},
      {{shield, 1}, false},
      {{shield, 1}, false},
      {{shield, 2}, false},
      {{shield, 3}, false},
      {{shield, 3}, true},
      {{shield, 4}, false},
      {{shield, 3}, false},
      {{shield, 2}, false},
      // Past the first entry and back; past the last entry and back.
      {{shield, 0}, false},
      {{world, 0}, false},
      {{world, -1}, false},
      {{world, 0}, false},
      {{world, 1}, false},
      {{world, 0}, false},
      {{shield, 0}, false},
      {{core, INT_MAX}, false},
      {{core, INT_MIN}, false},
      {{core, INT_MAX}, false},
      {{outside, 0}, false},
      {{outside, 0}, true},
      {{outside, 0}, false},
      {{core, INT_MAX}, false},
      {{outside, 1}, false},
      // Between volumes, and jumps.
      {{core, -1}, false},
      {{shield, 5}, false},
      {{core, -1}, false},
      {{core, 0}, false},
      {{shield, 0}, false},
      {{core, 1}, false},
      {{core, 1}, true},
      {{core, 0}, false},
      {{core, 1}, false},
  };
  int step = 0;
  for (const auto& w : walk) {
    SCOPED_TRACE("step " + std::to_string(step++) + ", " + Printed(w.cell));
    // The counter has already moved on when this runs: the sixth entry of the walk, replica 3 of
    // the shield, is stored with 106. The value is unlike the ones from the set-up.
    if (w.insertFirst) add(w.cell, 100 + step);
    const auto found = model.find(w.cell);
    const bool registered = found != model.end();
    const double expected = registered ? found->second : 0.0;

    // Also drops the report made when the walk registers the outside volume.
    reporter.Clear();
    EXPECT_EQ(store.GetImportance(w.cell), expected);
    // A miss must show the map as it is at this step, including cells inserted along the way.
    EXPECT_EQ(reporter.Reports(), registered
                                      ? std::vector<Report>{}
                                      : std::vector<Report>{Error(MissingCell(
                                            Printed(w.cell), Printed(model)))});
    reporter.Clear();
    // Repeats the lookup right after a hit or a miss, when whatever position the first one left
    // behind is put to use.
    EXPECT_EQ(store.GetImportance(w.cell), expected);  // the same again
    EXPECT_EQ(store.IsKnown(w.cell),
              registered && &w.cell.GetPhysicalVolume() != &outside);
    EXPECT_EQ(store.GetImportance(w.cell.GetPhysicalVolume(),
                                  w.cell.GetReplicaNumber()),
              expected);
    // Since the last Clear() there was one lookup by cell and one by volume, so a miss gives two
    // reports; IsKnown adds none.
    EXPECT_EQ(reporter.Reports().size(), registered ? 0u : 2u);
  }
}

// Gives answers that the store would not, and counts the calls, to show whether the store's own
// work goes through its virtual methods. The using declaration brings back the lookup by volume
// and replica number, which the override would otherwise hide.
class OverridingStore : public QnIStore {
 public:
  using QnIStore::GetImportance;
  using QnIStore::QnIStore;

  double GetImportance(const QnGeometryCell&) const override {
    ++fLookups;
    return 42;
  }
  bool IsKnown(const QnGeometryCell&) const override {
    ++fQuestions;
    return true;
  }

  // The overridden methods are const, so the counters must be mutable to be raised in them.
  mutable int fLookups = 0;
  mutable int fQuestions = 0;
};

TEST_F(IStoreTest, OverridesChangeOnlyCallsThroughTheInterface) {
  OverridingStore derived(world);
  // An IsKnown that says yes to everything would turn these reports round.
  derived.AddImportanceGeometryCell(2, shield, 0);
  // The cell is new, so this reports it as missing and stores 3 all the same. Had the store asked
  // the overridden IsKnown, this call would be silent and the add before it would be reported as
  // existing.
  derived.ChangeImportance(3, QnGeometryCell(core, 0));
  derived.AddImportanceGeometryCell(1, QnGeometryCell(shield, 0));
  EXPECT_EQ(reporter.Reports(), Errors({kChangeMissing, kAddExisting}));

  reporter.Clear();
  EXPECT_EQ(derived.GetImportance(shield, 0), 1.0);
  EXPECT_EQ(derived.GetImportance(core, 0), 3.0);
  // The lookup by volume reaches the store's own map: a miss gives 0 and a report, not the 42 of
  // the override.
  EXPECT_EQ(derived.GetImportance(core, 9), 0.0);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{Error(kMissing)});
  EXPECT_EQ(derived.fLookups, 0);
  EXPECT_EQ(derived.fQuestions, 0);

  const QnVIStore& base = derived;
  // Through the interface the call is dispatched to the override, so 42 comes back although the
  // store holds 1 for this cell.
  EXPECT_EQ(base.GetImportance(QnGeometryCell(shield, 0)), 42.0);
  EXPECT_TRUE(base.IsKnown(QnGeometryCell(outside, 0)));
  EXPECT_EQ(&base.GetWorldVolume(), &world);
  EXPECT_EQ(derived.fLookups, 1);
  EXPECT_EQ(derived.fQuestions, 1);
}

TEST_F(IStoreTest, InterfaceReachesTheStore) {
  store.AddImportanceGeometryCell(2, shield, 0);
  const QnVIStore& base = store;
  EXPECT_EQ(base.GetImportance(QnGeometryCell(shield, 0)), 2.0);
  EXPECT_TRUE(base.IsKnown(QnGeometryCell(shield, 0)));
  EXPECT_FALSE(base.IsKnown(QnGeometryCell(shield, 1)));
  EXPECT_EQ(&base.GetWorldVolume(), &world);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// A reporter that throws stops the call at that report; every report comes
// before the importance is stored, so the map is left as it was.
TEST_F(IStoreTest, ThrowingReporterLeavesTheMapAsItWas) {
  // Includes a cell outside the world, so that an add can fail all three checks at once: invalid
  // value, outside and already registered.
  const QnCellImportanceMap setUpMap{{QnGeometryCell(shield, 0), 5},
                                     {QnGeometryCell(core, 1), 7},
                                     {QnGeometryCell(outside, 0), 6}};
  std::ostringstream printed;
  printed << setUpMap;
  // The same text serves twice: as the state that MapOf() must find, and as the map inside the
  // message of a missed lookup by cell.
  const std::string setUp = printed.str();

  struct {
    const char* name;
    std::function<void(QnIStore&)> call;
    // The full list for a reporter that returns. Its length also sets how many throwing points are
    // tried.
    std::vector<std::string> messages;
  } const cases[] = {
      {"add registered, all wrong",
       [this](QnIStore& s) {
         s.AddImportanceGeometryCell(-1, QnGeometryCell(outside, 0));
       },
       {kAddInvalid, kAddOutside, kAddExisting}},
      {"add registered by volume, all wrong",
       [this](QnIStore& s) { s.AddImportanceGeometryCell(-1, outside, 0); },
       {kAddInvalid, kAddOutside, kAddExisting}},
      {"add new, negative and outside",
       [this](QnIStore& s) { s.AddImportanceGeometryCell(-1, outside, 1); },
       {kAddInvalid, kAddOutside}},
      {"add registered inside",
       [this](QnIStore& s) { s.AddImportanceGeometryCell(8, shield, 0); },
       {kAddExisting}},
      {"change new, all wrong",
       [this](QnIStore& s) {
         s.ChangeImportance(-1, QnGeometryCell(outside, 1));
       },
       {kChangeInvalid, kChangeOutside, kChangeMissing}},
      {"change new by volume, all wrong",
       [this](QnIStore& s) { s.ChangeImportance(-1, outside, 1); },
       {kChangeInvalid, kChangeOutside, kChangeMissing}},
      {"change new inside",
       [this](QnIStore& s) { s.ChangeImportance(8, core, 2); },
       {kChangeMissing}},
      {"change registered, negative",
       [this](QnIStore& s) { s.ChangeImportance(-1, shield, 0); },
       {kChangeInvalid}},
      {"lookup by cell",
       [this](QnIStore& s) { s.GetImportance(QnGeometryCell(core, 9)); },
       {MissingCell("Volume name = Core, Replica number = 9", setUp)}},
      {"lookup by volume",
       [this](QnIStore& s) { s.GetImportance(core, 9); },
       {kMissing}},
  };
  for (const auto& c : cases) {
    // Throws at each report in turn, on a new store each time; a call with three messages is
    // therefore run three times.
    for (std::size_t n = 1; n <= c.messages.size(); ++n) {
      SCOPED_TRACE(std::string(c.name) + ", thrown at report " +
                   std::to_string(n));
      QnIStore fresh(world);
      for (const auto& entry : setUpMap) {
        fresh.AddImportanceGeometryCell(entry.second, entry.first);
      }
      const std::string before = MapOf(fresh);
      EXPECT_EQ(before, setUp);
      // Filling the store reported the outside cell, and that must not be counted among the
      // reports of the call.
      reporter.Clear();

      reporter.ThrowAt(n);
      EXPECT_THROW(c.call(fresh), ReporterThrow);
      // The lookups and the repeated call below need a reporter that returns.
      reporter.NeverThrow();
      // The report that throws is recorded too, and those after it are not made. With n = 2 an add
      // that fails all three checks leaves the invalid value and the outside volume, but not the
      // existing cell.
      const std::vector<std::string> reached(c.messages.begin(),
                                             c.messages.begin() + n);
      EXPECT_EQ(reporter.Reports(), Errors(reached));

      EXPECT_EQ(MapOf(fresh), before);
      reporter.Clear();
      // Beyond the printed map, lookups must still find the right entries after the call was cut
      // short.
      EXPECT_EQ(fresh.GetImportance(shield, 0), 5.0);
      EXPECT_EQ(fresh.GetImportance(QnGeometryCell(core, 1)), 7.0);
      EXPECT_EQ(fresh.GetImportance(QnGeometryCell(outside, 0)), 6.0);
      EXPECT_TRUE(fresh.IsKnown(QnGeometryCell(core, 1)));
      // Has to be empty for the final comparison as well, which sees all reports since the Clear()
      // above.
      EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

      // Nothing half done: the same call, with a reporter that returns,
      // makes every report of its own again.
      c.call(fresh);
      EXPECT_EQ(reporter.Reports(), Errors(c.messages));
    }
  }
}

TEST_F(IStoreTest, LookupsOfRegisteredCellsNeverReachAThrowingReporter) {
  store.AddImportanceGeometryCell(2, shield, 0);
  store.AddImportanceGeometryCell(3, world, 0);
  // Set after the registrations; from here on a single report would throw and fail the test. The
  // last question shows that IsKnown is silent for an unknown cell as well.
  reporter.ThrowAlways();
  EXPECT_EQ(store.GetImportance(QnGeometryCell(shield, 0)), 2.0);
  EXPECT_EQ(store.GetImportance(world, 0), 3.0);
  EXPECT_TRUE(store.IsKnown(QnGeometryCell(world, 0)));
  EXPECT_FALSE(store.IsKnown(QnGeometryCell(outside, 0)));
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

std::string Printed(const QnCellImportanceMap& map) {
  std::ostringstream out;
  out << map;
  return out.str();
}

TEST_F(IStoreTest, MapPrinterWritesOneLinePerEntryInOrder) {
  EXPECT_EQ(Printed(QnCellImportanceMap{}), "");

  // Listed out of order on purpose; the output has to follow the replica numbers from -1 to 4. The
  // values show default stream formatting, such as 1e-07 for 1e-7, and that the sign of negative
  // zero is printed.
  const QnCellImportanceMap oneVolume{
      {QnGeometryCell(core, 1), 1.0 / 3}, {QnGeometryCell(core, 0), 2},
      {QnGeometryCell(core, -1), 1e-7},   {QnGeometryCell(core, 2), kNaN},
      {QnGeometryCell(core, 3), -kInf},   {QnGeometryCell(core, 4), -0.0},
  };
  EXPECT_EQ(Printed(oneVolume),
            "Volume name = Core, Replica number = -1, importance = 1e-07\n"
            "Volume name = Core, Replica number = 0, importance = 2\n"
            "Volume name = Core, Replica number = 1, importance = 0.333333\n"
            "Volume name = Core, Replica number = 2, importance = nan\n"
            "Volume name = Core, Replica number = 3, importance = -inf\n"
            "Volume name = Core, Replica number = 4, importance = -0\n");
}

TEST_F(IStoreTest, MapPrinterOrdersVolumesByAddressNotName) {
  // Two volumes named alike, and one whose name sorts first.
  const QnVPhysicalVolume& twin = geometry.Add("Shield", &world, &shield);
  const QnVPhysicalVolume& alpha = geometry.Add("Alpha", &world, &shield);
  const QnVPhysicalVolume* volumes[] = {&shield, &twin, &alpha};
  // Addresses are not known beforehand, so the expected order is worked out here. std::less gives
  // a total order for pointers to unrelated objects, which the built-in < does not promise.
  std::sort(std::begin(volumes), std::end(volumes),
            std::less<const QnVPhysicalVolume*>());
  QnCellImportanceMap map;
  std::string expected;
  double importance = 1;
  for (const QnVPhysicalVolume* volume : volumes) {
    // The importances 1, 2, 3 follow the address order. They are what tells the two volumes named
    // Shield apart in the output, since their names and replica numbers print alike.
    map[QnGeometryCell(*volume, 0)] = importance;
    expected += "Volume name = " + volume->GetName() +
                ", Replica number = 0, importance = " +
                std::to_string(static_cast<int>(importance)) + "\n";
    importance += 1;
  }
  // Volumes with equal names are still separate keys.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(Printed(map), expected);
}

TEST_F(IStoreTest, MapPrinterUsesTheStreamFormattingAndDoesNotFlush) {
  const QnCellImportanceMap map{{QnGeometryCell(core, 1), 1.0 / 3},
                                {QnGeometryCell(core, 0), 2}};
  std::ostringstream target;
  CapturedStream captured(target);
  // The caller's settings apply to both numbers: 1.0 / 3 becomes +0.33, and replica 0 becomes +0.
  target << std::fixed << std::setprecision(2) << std::showpos;
  const std::ios_base::fmtflags flags = target.flags();
  std::ostream& returned = target << map;
  EXPECT_EQ(&returned, &target);
  EXPECT_EQ(captured.Text(),
            "Volume name = Core, Replica number = +0, importance = +2.00\n"
            "Volume name = Core, Replica number = +1, importance = +0.33\n");
  // The printer must leave the stream as it found it, so that later output keeps its format.
  EXPECT_EQ(target.flags(), flags);
  EXPECT_EQ(target.precision(), 2);
  // Lines have to end in a plain newline; std::endl would flush once for each entry.
  EXPECT_TRUE(captured.Flushes().empty());
}

TEST_F(IStoreTest, MapViewShowsEveryEntryAsStoredWithoutSideEffects) {
  // Taken while the store is empty and read again after the registrations, so it has to be a live
  // reference and not a snapshot.
  const QnCellImportanceMap& view = store.GetCellImportanceMap();
  EXPECT_TRUE(view.empty());
  store.AddImportanceGeometryCell(2, core, 1);
  store.AddImportanceGeometryCell(-1, outside, 0);
  store.AddImportanceGeometryCell(kNaN, core, -3);
  store.AddImportanceGeometryCell(-0.0, world, 0);

  // The very map of the store: later registrations show through it.
  EXPECT_EQ(&store.GetCellImportanceMap(), &view);
  store.ChangeImportance(5, core, 1);
  reporter.Clear();
  // Taken after the registrations, which ask questions of their own, to show that going through
  // the map asks none.
  const std::size_t asked = worldLV.Calls();
  std::vector<std::pair<QnGeometryCell, double>> found(view.begin(),
                                                       view.end());
  const QnCellImportanceMap expected{{QnGeometryCell(core, 1), 5},
                                     {QnGeometryCell(outside, 0), -1},
                                     {QnGeometryCell(core, -3), kNaN},
                                     {QnGeometryCell(world, 0), -0.0}};
  // Stops the test on a mismatch, because the loop moves an iterator through expected and would
  // run past its end if more entries were found.
  ASSERT_EQ(found.size(), expected.size());
  auto want = expected.begin();
  for (const auto& entry : found) {
    EXPECT_EQ(entry.first, want->first);
    // The entries include a NaN and a negative zero, which EXPECT_EQ would reject or fail to tell
    // from zero.
    EXPECT_TRUE(Same(entry.second, want->second)) << entry.first;
    ++want;
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(worldLV.Calls(), asked);
}

}  // namespace
