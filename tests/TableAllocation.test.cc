// Lookups in the read-only tables allocate nothing, wherever the cell lies:
// in a dense range, among the searched cells, in another volume, with a
// fresh cursor or a moved one.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "QnImportanceTable.hh"
#include "QnWeightWindowTable.hh"
#include "support/AllocationCounter.hh"
#include "support/RecordingReporter.hh"
#include "support/StoreCases.hh"
#include "support/TableLookups.hh"

using qntest::AllocationCounter;
using qntest::BandKind;
using qntest::CaseGeometry;
using qntest::ImportanceKind;
using qntest::Lookup;
using qntest::StoreCase;

namespace {

// The lookups that report nothing: only reports allocate.
template <class Table>
std::vector<Lookup> Silent(const Table& table,
                           const std::vector<Lookup>& lookups) {
  qntest::RecordingReporter reporter;
  std::vector<Lookup> silent;
  QnTableCursor cursor;
  for (const Lookup& l : lookups) {
    reporter.Clear();
    if (l.isKnown) {
      table.IsKnown(l.cell, cursor);
    } else {
      qntest::Value(table, l, cursor);
    }
    if (reporter.Reports().empty()) silent.push_back(l);
  }
  return silent;
}

// Twice over: in order with one cursor, then with a fresh cursor each.
template <class Table>
std::size_t Allocations(const Table& table, const std::vector<Lookup>& lookups,
                        double& sum) {
  const AllocationCounter counter;
  QnTableCursor cursor;
  for (int fresh = 0; fresh < 2; ++fresh) {
    for (const Lookup& l : lookups) {
      if (fresh == 1) cursor = QnTableCursor();
      sum += l.isKnown ? table.IsKnown(l.cell, cursor)
                       : qntest::Value(table, l, cursor);
    }
  }
  return counter.Count();
}

class TableAllocationTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(TableAllocationTest, LookupsAllocateNothing) {
  ASSERT_TRUE(qntest::AllocationCountingActive());
  const CaseGeometry geometry(false);
  double sum = 0;
  for (BandKind kind : {BandKind::kTen, BandKind::kOdd}) {
    const auto store =
        qntest::MakeWeightWindowStore(geometry, GetParam(), kind);
    const QnWeightWindowTable table(*store);
    const auto lookups =
        Silent(table, qntest::WindowLookups(geometry, GetParam(), *store));
    EXPECT_EQ(Allocations(table, lookups, sum), 0u) << kind;
  }
  const auto store =
      qntest::MakeImportanceStore(geometry, GetParam(), ImportanceKind::kPlain);
  const QnImportanceTable table(*store);
  const auto lookups =
      Silent(table, qntest::ImportanceLookups(geometry, GetParam()));
  EXPECT_EQ(Allocations(table, lookups, sum), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, TableAllocationTest,
                         ::testing::ValuesIn(qntest::StoreCases()),
                         [](const ::testing::TestParamInfo<StoreCase>& param) {
                           return qntest::TestName(param.param.name);
                         });

}  // namespace
