// What QnImportanceGenerator does at every boundary crossing allocates
// nothing once warm.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnImportanceGenerator.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "support/AllocationCounter.hh"
#include "support/RecordingReporter.hh"

using qntest::AllocationCounter;
using qntest::RecordingReporter;
using qntest::Report;

namespace {

using Entry = QnImportanceGenerator::Entry;

// A history across a row of cells in two bands: a split copy at every
// layer, a collision that stays in its region, one that changes band, an
// energy in no band, a step back, and scores; and copies of the source
// entering more cells than Enter remembers of a region.
void History(QnImportanceGenerator& g, const std::vector<QnGeometryCell>& row) {
  g.BeginHistory();
  const Entry source = g.Enter(QnImportanceGenerator::kNoEntry, row[0], 0.5, 1);
  for (std::size_t i = 1; i <= 3; ++i) g.Enter(source, row[i], 0.5, 0.25);
  Entry entry = source;
  Entry bank[64];
  std::size_t banked = 0;
  for (std::size_t i = 1; i < row.size(); ++i) {
    entry = g.Enter(entry, row[i], 0.5, 0.5);
    if (banked < 64) bank[banked++] = entry;     // a copy carries the entry
    entry = g.Enter(entry, row[i], 0.5, 0.5);    // stays in its region
    entry = g.Enter(entry, row[i], 5, 0.5);      // changes band
    entry = g.Enter(entry, row[i], 50, 0.5);     // in no band
    entry = g.Enter(entry, row[i - 1], 5, 0.5);  // a step back
    entry = g.Enter(entry, row[i], 0.5, 0.5);
    g.Score(entry, 0.25);
  }
  for (std::size_t i = 0; i < banked; ++i) g.Score(bank[i], 0.125);
  g.Score(QnImportanceGenerator::kNoEntry, 1);
  g.EndHistory();
}

TEST(ImportanceGeneratorAllocationTest, AWarmHistoryAllocatesNothing) {
  ASSERT_TRUE(qntest::AllocationCountingActive());
  RecordingReporter reporter;
  QnLogicalVolume worldLV{"World"};
  QnLogicalVolume slabLV{"Slab"};
  QnVPhysicalVolume world{"World", worldLV};
  QnVPhysicalVolume slab{"Slab", slabLV, &worldLV};
  std::vector<QnGeometryCell> row;
  for (int k = 0; k < 40; ++k) row.emplace_back(slab, k);
  QnImportanceGenerator g(world, {1, 10});
  History(g, row);  // meets every cell and pair, sizes the buffers

  const AllocationCounter counter;
  for (int h = 0; h < 10; ++h) History(g, row);
  const std::size_t allocations = counter.Count();

  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(g.GetHistories(), 11);
  EXPECT_EQ(g.GetEstimate(row[5], 5).histories, 11);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

}  // namespace
