// The deprecation banners are once-per-process state. The one test of this
// program walks through the life of a process, so it runs in a process of
// its own, from the library's load on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QnIOS.hh"
#include "QnVGCellFinder.hh"
#include "QnVImportanceSplitExaminer.hh"
#include "QnVPhysicalVolume.hh"
#include "support/Banners.hh"
#include "support/CapturedStream.hh"
#include "support/TestWorld.hh"

using qntest::BannerFlushes;
using qntest::BannerText;
using qntest::CapturedStream;

namespace {

// Gives replica 0 of one volume for both cells. It holds a reference, so the volume has to outlive
// it.
class NoFinder : public QnVGCellFinder {
 public:
  explicit NoFinder(const QnVPhysicalVolume& volume) : fVolume(volume) {}
  QnGeometryCell GetPreGeometryCell() const override { return {fVolume, 0}; }
  QnGeometryCell GetPostGeometryCell() const override { return {fVolume, 0}; }

 private:
  const QnVPhysicalVolume& fVolume;
};

class NoExaminer : public QnVImportanceSplitExaminer {
 public:
  QnNsplit_Weight Examine(double weight) const override { return {1, weight}; }
};

// The banner is a box: two rules of dashes around four text lines that end in a bar, each 56
// characters wide. The size is asserted first because the loop takes 5 as the last index.
void ExpectBannerShape(const std::vector<std::string>& lines) {
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), 56u) << i;
    const bool edge = i == 0 || i == 5;
    EXPECT_EQ(lines[i].back(), edge ? '-' : '|') << i;
  }
}

// The blocks depend on their order. Each flag is cleared once per process, so no scorer may be
// built before the block that expects the scorer banner, and no scorer store before the block that
// expects the store banner.
TEST(DeprecationBannerTest, OncePerClassPerProcess) {
  ExpectBannerShape(qntest::ScorerBannerLines());
  ExpectBannerShape(qntest::ScorerStoreBannerLines());

  const qntest::TestWorld world;
  const QnVPhysicalVolume& volume = world.Shield();
  const QnGeometryCell cell{volume, 0};

  {
    SCOPED_TRACE("a finder and an examiner touch neither flag");
    // Each block opens a capture of its own, so its expectations cover the output of that block
    // alone.
    const CapturedStream out(Qncout);
    const NoFinder finder{volume};
    const NoExaminer examiner;
    EXPECT_EQ(out.Text(), "");
    EXPECT_TRUE(out.Flushes().empty());
  }

  // Declared outside the blocks so that these objects live until the last block destroys them; a
  // flag tied to the number of living scorers would otherwise go unnoticed.
  std::unique_ptr<QnVCellScorer> first;
  std::unique_ptr<QnVCellScorer> second;
  std::unique_ptr<QnVCellScorer> third;
  {
    SCOPED_TRACE("the first scorer writes the banner, flushing every line");
    const CapturedStream out(Qncout);
    first = std::make_unique<qntest::SilentScorer>();
    EXPECT_EQ(out.Text(), BannerText(qntest::ScorerBannerLines()));
    EXPECT_EQ(out.Flushes(), BannerFlushes(qntest::ScorerBannerLines()));
  }
  {
    SCOPED_TRACE("further scorers, of any class, write nothing");
    const CapturedStream out(Qncout);
    second = std::make_unique<qntest::SilentScorer>();
    third = std::make_unique<qntest::OtherScorer>();
    EXPECT_EQ(out.Text(), "");
    EXPECT_TRUE(out.Flushes().empty());
  }

  std::unique_ptr<QnVCellScorerStore> store;
  {
    SCOPED_TRACE("a scorer store after scorers writes its own banner");
    const CapturedStream out(Qncout);
    // The banner appears although the scorers' flag is already cleared, which shows that the two
    // classes do not share one.
    store = std::make_unique<qntest::SingleScorerStore>(*second);
    EXPECT_EQ(out.Text(), BannerText(qntest::ScorerStoreBannerLines()));
    EXPECT_EQ(out.Flushes(), BannerFlushes(qntest::ScorerStoreBannerLines()));
    EXPECT_EQ(store->FindScorer(cell), second.get());
  }
  {
    SCOPED_TRACE("a further scorer store writes nothing");
    const CapturedStream out(Qncout);
    const std::unique_ptr<QnVCellScorerStore> empty =
        std::make_unique<qntest::EmptyScorerStore>();
    EXPECT_EQ(empty->FindScorer(cell), nullptr);
    EXPECT_EQ(out.Text(), "");
  }
  {
    SCOPED_TRACE("destroying everything does not re-arm the flags");
    // The store goes first, since FindScorer hands out the scorer that `second` owns.
    store.reset();
    first.reset();
    second.reset();
    third.reset();
    // With the earlier objects gone, a new scorer and a new store still have to stay silent.
    const CapturedStream out(Qncout);
    const qntest::SilentScorer scorer;
    const qntest::EmptyScorerStore empty;
    EXPECT_EQ(out.Text(), "");
    EXPECT_TRUE(out.Flushes().empty());
  }
}

}  // namespace
