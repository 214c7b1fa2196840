/*
 * Builds weight-window tables from stores and checks that the tables repeat the stores' answers
 * and reports, with only the report origin differing. The parameterised test runs one list of
 * lookups through the store, its table and a copy of that table, using cursors in several states.
 * Two plain tests follow: one spells out exact values and report texts, the other changes the
 * store after the table is built. The cursor belongs to the caller and goes into each lookup.
 */
#include "QnWeightWindowTable.hh"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "QnWeightWindowStore.hh"
#include "support/RecordingReporter.hh"
#include "support/StoreCases.hh"
#include "support/TableLookups.hh"

using qntest::BandKind;
using qntest::CaseGeometry;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::StoreCase;

namespace {

// The tests below copy a table and start cursors from their default state, so losing either
// property stops the build here.
static_assert(std::is_copy_constructible_v<QnWeightWindowTable>);
static_assert(std::is_default_constructible_v<QnTableCursor> &&
              std::is_trivially_copyable_v<QnTableCursor>);

const std::string kOrigin = "QnWeightWindowTable::Error()";

Report Error(const std::string& description) {
  return {kOrigin, "GeomBias0002", QnFatalError, description};
}

// Every lookup of the table against the store's, for each store of the
// table of cases with each kind of bands.
class WeightWindowTableCaseTest
    : public ::testing::TestWithParam<std::tuple<StoreCase, BandKind>> {};

TEST_P(WeightWindowTableCaseTest, AnswersAsTheStoreInEveryCursorUse) {
  const auto& [c, kind] = GetParam();
  const CaseGeometry geometry(true);
  const auto store = qntest::MakeWeightWindowStore(geometry, c, kind);
  const QnWeightWindowTable table(*store);
  // Compares addresses: the table must name the very same volume object, not an equal one.
  EXPECT_EQ(&table.GetWorldVolume(), &store->GetWorldVolume());

  // Cursors moved through a table of other cells in other places.
  const StoreCase& other = qntest::StoreCases()[4];  // extremes
  const auto otherStore =
      qntest::MakeWeightWindowStore(geometry, other, BandKind::kOwn);
  const QnWeightWindowTable otherTable(*otherStore);
  // A cursor left somewhere by another table must not change an answer, so these positions are
  // tried on the table under test as well.
  const auto foreign = qntest::MovedCursors(
      otherTable, qntest::WindowLookups(geometry, other, *otherStore));

  const auto lookups = qntest::WindowLookups(geometry, c, *store);
  const auto mismatches =
      qntest::Mismatches(*store, table, lookups, geometry, kOrigin, foreign);
  EXPECT_TRUE(mismatches.empty()) << qntest::Joined(mismatches);

  // A copy answers as the original.
  const QnWeightWindowTable copy(table);
  EXPECT_TRUE(qntest::Mismatches(*store, copy, lookups, geometry, kOrigin,
                                 foreign, {qntest::CursorUse::kForward}, 1)
                  .empty());
}

// Each store runs with four kinds of bands, so both parts are needed to keep the test names
// distinct.
std::string CaseName(
    const ::testing::TestParamInfo<std::tuple<StoreCase, BandKind>>& info) {
  std::ostringstream name;
  name << std::get<0>(info.param) << "_" << std::get<1>(info.param);
  return qntest::TestName(name.str());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, WeightWindowTableCaseTest,
    ::testing::Combine(::testing::ValuesIn(qntest::StoreCases()),
                       ::testing::Values(BandKind::kOne, BandKind::kTen,
                                         BandKind::kOwn, BandKind::kOdd)),
    CaseName);

// The store's own examples, with the table's origin.
TEST(WeightWindowTableTest, ReportsAsTheStoreWithItsOwnOrigin) {
  const CaseGeometry geometry(false);
  QnWeightWindowStore store(geometry.World());
  // With the weights below this gives 0.5 under 1, 0.2 from 1 up to 10 and 0.1 from 10 up to 100.
  store.SetGeneralUpperEnergyBounds({1., 10., 100.});
  const QnGeometryCell cell = geometry.Cell(CaseGeometry::kA, 2);
  store.AddLowerWeights(cell, {0.5, 0.2, 0.1});
  const QnWeightWindowTable table(store);
  QnTableCursor cursor;
  RecordingReporter reporter;

  EXPECT_EQ(table.GetLowerWeight(cell, 0.3, cursor), 0.5);
  // A bound belongs to the band above it: 1 already gets 0.2, and 100 has no band left, so it
  // gives -1 and a report.
  EXPECT_EQ(table.GetLowerWeight(cell, 1., cursor), 0.2);
  EXPECT_EQ(table.GetLowerWeight(cell, 99.9, cursor), 0.1);
  EXPECT_TRUE(reporter.Reports().empty());
  EXPECT_EQ(table.GetLowerWeight(cell, 100., cursor), -1.);
  EXPECT_EQ(table.GetLowerWeight(cell, 2.5e6, cursor), -1.);
  // An unknown cell gives 0, not the -1 of an energy above the bands.
  EXPECT_EQ(
      table.GetLowerWeight(geometry.Cell(CaseGeometry::kA, 3), 1., cursor), 0.);
  const std::vector<Report> expected = {
      Error("GetLowerWitgh() - Couldn't find lower weight bound.\n"
            "Energy: 100."),
      Error("GetLowerWitgh() - Couldn't find lower weight bound.\n"
            "Energy: 2.5e+06."),
      Error("GetLowerWitgh() - Cell does not exist!")};
  EXPECT_EQ(reporter.Reports(), expected);
}

// Built once, the table keeps what the store held then.
TEST(WeightWindowTableTest, KeepsTheBandsTheStoreHadWhenBuilt) {
  const CaseGeometry geometry(false);
  QnWeightWindowStore store(geometry.World());
  const QnGeometryCell cell = geometry.Cell(CaseGeometry::kMesh, 0);
  store.AddUpperEboundLowerWeightPairs(cell, {{1., 0.5}});
  const QnWeightWindowTable table(store);
  {
    // Adding a known cell again makes the store report but still replaces its bands; the reporter
    // takes that report in.
    const RecordingReporter swallowed;
    store.AddUpperEboundLowerWeightPairs(cell, {{1., 0.25}});
    store.AddUpperEboundLowerWeightPairs(geometry.Cell(CaseGeometry::kMesh, 1),
                                         {{1., 0.125}});
  }
  QnTableCursor cursor;
  // The store now holds 0.25 for this cell, so 0.5 can only come from the table's own data.
  EXPECT_EQ(table.GetLowerWeight(cell, 0., cursor), 0.5);
  EXPECT_FALSE(table.IsKnown(geometry.Cell(CaseGeometry::kMesh, 1), cursor));
}

}  // namespace
