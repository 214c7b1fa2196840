/*
 * Checks the importance table against the store it is built from. A parameterized suite builds a
 * store and its table for one case and one kind of importances, then collects the lookups in which
 * the two differ as text, so a failure lists them. Two plain tests write out by hand the value and
 * the report of a failed lookup; there the RecordingReporter has to exist before the lookup, since
 * its Reports() are what gets compared.
 */
#include "QnImportanceTable.hh"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "QnIStore.hh"
#include "support/RecordingReporter.hh"
#include "support/StoreCases.hh"
#include "support/TableLookups.hh"

using qntest::CaseGeometry;
using qntest::ImportanceKind;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::StoreCase;

namespace {

// Shows only that a copy can be made; what a copy answers is compared at the end of the
// parameterized test.
static_assert(std::is_copy_constructible_v<QnImportanceTable>);

const std::string kOrigin = "QnImportanceTable::Error()";

// Every lookup of the table against the store's, for each store of the
// table of cases with each kind of importances.
class ImportanceTableCaseTest
    : public ::testing::TestWithParam<std::tuple<StoreCase, ImportanceKind>> {};

TEST_P(ImportanceTableCaseTest, AnswersAsTheStoreInEveryCursorUse) {
  const auto& [c, kind] = GetParam();
  const CaseGeometry geometry(true);
  const auto store = qntest::MakeImportanceStore(geometry, c, kind);
  const QnImportanceTable table(*store);
  EXPECT_EQ(&table.GetWorldVolume(), &store->GetWorldVolume());

  // Picked by position, so a case inserted earlier in StoreCases() changes which store the foreign
  // cursors come from.
  const StoreCase& other = qntest::StoreCases()[4];  // extremes
  const auto otherStore =
      qntest::MakeImportanceStore(geometry, other, ImportanceKind::kOdd);
  const QnImportanceTable otherTable(*otherStore);
  // Cursors used on a second table go into both comparisons below, so the answers are also checked
  // for cursors that come from elsewhere.
  const auto foreign = qntest::MovedCursors(
      otherTable, qntest::ImportanceLookups(geometry, other));

  const auto lookups = qntest::ImportanceLookups(geometry, c);
  const auto mismatches =
      qntest::Mismatches(*store, table, lookups, geometry, kOrigin, foreign);
  EXPECT_TRUE(mismatches.empty()) << qntest::Joined(mismatches);

  const QnImportanceTable copy(table);
  EXPECT_TRUE(qntest::Mismatches(*store, copy, lookups, geometry, kOrigin,
                                 foreign, {qntest::CursorUse::kForward}, 1)
                  .empty());
}

std::string CaseName(
    const ::testing::TestParamInfo<std::tuple<StoreCase, ImportanceKind>>&
        info) {
  std::ostringstream name;
  name << std::get<0>(info.param) << "_" << std::get<1>(info.param);
  return qntest::TestName(name.str());
}

// Combine() forms the product, so each store case runs twice, once per kind.
INSTANTIATE_TEST_SUITE_P(
    Stores, ImportanceTableCaseTest,
    ::testing::Combine(::testing::ValuesIn(qntest::StoreCases()),
                       ::testing::Values(ImportanceKind::kPlain,
                                         ImportanceKind::kOdd)),
    CaseName);

// The store's message names the cell and lists every cell of the table, in
// the store's order and formatting.
TEST(ImportanceTableTest, ReportsAMissingCellWithEveryCell) {
  const CaseGeometry geometry(false);
  QnIStore store(geometry.World());
  store.AddImportanceGeometryCell(2., geometry.Cell(CaseGeometry::kB, 1));
  // Added after replica 1 but expected first in the message: the listing does not follow the order
  // of insertion.
  store.AddImportanceGeometryCell(0.5, geometry.Cell(CaseGeometry::kB, -1));
  const QnImportanceTable table(store);
  QnTableCursor cursor;
  RecordingReporter reporter;

  // Replica 0 lies between the stored -1 and 1, so an answer taken from a neighbour would show as
  // 0.5 or 2.
  EXPECT_EQ(table.GetImportance(geometry.Cell(CaseGeometry::kB, 0), cursor),
            0.);
  const Report expected = {
      kOrigin, "GeomBias0002", QnFatalError,
      "GetImportance() - Region does not exist!\n"
      "Geometry cell, Volume name = B, Replica number = 0, not found in: "
      "Volume name = B, Replica number = -1, importance = 0.5\n"
      "Volume name = B, Replica number = 1, importance = 2\n."};
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{expected});
}

TEST(ImportanceTableTest, AnEmptyTableReportsAnEmptyList) {
  const CaseGeometry geometry(false);
  const QnIStore store(geometry.World());
  const QnImportanceTable table(store);
  QnTableCursor cursor;
  RecordingReporter reporter;
  EXPECT_EQ(table.GetImportance(geometry.Cell(CaseGeometry::kWorld, 0), cursor),
            0.);
  // Asking IsKnown() for the same missing cell must add no report: only one is expected below.
  EXPECT_FALSE(table.IsKnown(geometry.Cell(CaseGeometry::kWorld, 0), cursor));
  const Report expected = {kOrigin, "GeomBias0002", QnFatalError,
                           "GetImportance() - Region does not exist!\n"
                           "Geometry cell, Volume name = World, Replica "
                           "number = 0, not found in: ."};
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{expected});
}

}  // namespace
