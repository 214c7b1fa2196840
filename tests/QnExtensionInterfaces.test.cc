// The cell finder and the split examiner: abstract, silent, and usable
// through their bases. The scorer interfaces print a once-per-process banner
// and are tested in programs of their own.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "QnIOS.hh"
#include "QnVCellScorer.hh"
#include "QnVCellScorerStore.hh"
#include "QnVGCellFinder.hh"
#include "QnVImportanceSplitExaminer.hh"
#include "QnVPhysicalVolume.hh"
#include "support/CapturedStream.hh"
#include "support/TestWorld.hh"

using qntest::CapturedStream;

namespace {

// Abstract means that a pure virtual method is left for the user to define; the virtual destructor
// is what lets an object be deleted through a pointer to its base.
template <typename Interface>
constexpr bool kIsInterface = std::is_abstract<Interface>::value&&
    std::has_virtual_destructor<Interface>::value;

// Checked when compiling, without making an object, so the scorers can be covered here too and
// print nothing.
static_assert(kIsInterface<QnVGCellFinder>, "cell finder");
static_assert(kIsInterface<QnVImportanceSplitExaminer>, "split examiner");
static_assert(kIsInterface<QnVCellScorer>, "cell scorer");
static_assert(kIsInterface<QnVCellScorerStore>, "cell scorer store");

// Holds only references, so both volumes and the flag must outlive it. The replica numbers 1 and 2
// keep the two cells distinct even if the volumes were the same.
class FixedFinder : public QnVGCellFinder {
 public:
  FixedFinder(const QnVPhysicalVolume& pre, const QnVPhysicalVolume& post,
              bool& destroyed)
      : fPre(pre), fPost(post), fDestroyed(destroyed) {}
  // Sets a flag in the test's scope, which can still be read after the object is gone.
  ~FixedFinder() override { fDestroyed = true; }
  QnGeometryCell GetPreGeometryCell() const override { return {fPre, 1}; }
  QnGeometryCell GetPostGeometryCell() const override { return {fPost, 2}; }

 private:
  const QnVPhysicalVolume& fPre;
  const QnVPhysicalVolume& fPost;
  bool& fDestroyed;
};

class HalvingExaminer : public QnVImportanceSplitExaminer {
 public:
  explicit HalvingExaminer(bool& destroyed) : fDestroyed(destroyed) {}
  ~HalvingExaminer() override { fDestroyed = true; }
  // Two copies of half the weight keep the total: 3 gives 2 copies of 1.5.
  QnNsplit_Weight Examine(double weight) const override {
    return {2, weight / 2};
  }

 private:
  bool& fDestroyed;
};

TEST(ExtensionInterfacesTest, FinderWorksThroughItsBaseAndWritesNothing) {
  const qntest::TestWorld world;
  const QnVPhysicalVolume& pre = world.Shield();
  const QnVPhysicalVolume& post = world.Core();
  bool destroyed = false;
  // Capturing starts before the finder is made, so output from its constructor, its calls and its
  // destructor would all be seen.
  const CapturedStream out(Qncout);

  std::unique_ptr<QnVGCellFinder> finder =
      std::make_unique<FixedFinder>(pre, post, destroyed);
  EXPECT_EQ(finder->GetPreGeometryCell(), QnGeometryCell(pre, 1));
  EXPECT_EQ(finder->GetPostGeometryCell(), QnGeometryCell(post, 2));
  finder.reset();

  EXPECT_TRUE(destroyed);
  EXPECT_EQ(out.Text(), "");
  EXPECT_TRUE(out.Flushes().empty());
}

TEST(ExtensionInterfacesTest, ExaminerWorksThroughItsBaseAndWritesNothing) {
  bool destroyed = false;
  const CapturedStream out(Qncout);

  std::unique_ptr<QnVImportanceSplitExaminer> examiner =
      std::make_unique<HalvingExaminer>(destroyed);
  const QnNsplit_Weight nw = examiner->Examine(3);
  EXPECT_EQ(nw.fN, 2);
  EXPECT_EQ(nw.fW, 1.5);
  // Deletes through the base pointer before the output is checked, so the destructor counts too.
  examiner.reset();

  EXPECT_TRUE(destroyed);
  EXPECT_EQ(out.Text(), "");
  // A flush alone, without any text, would be a failure too.
  EXPECT_TRUE(out.Flushes().empty());
}

}  // namespace
