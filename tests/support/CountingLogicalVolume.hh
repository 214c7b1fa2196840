#ifndef QNTEST_COUNTINGLOGICALVOLUME_HH
#define QNTEST_COUNTINGLOGICALVOLUME_HH

#include <atomic>
#include <cstddef>

#include "QnLogicalVolume.hh"

namespace qntest {

// A logical volume that counts the ancestry questions it is asked, for the
// world of a store; safe to ask from several threads.
class CountingLogicalVolume : public QnLogicalVolume {
 public:
  using QnLogicalVolume::QnLogicalVolume;

  bool IsAncestor(const QnVPhysicalVolume* volume) const override {
    fCalls.fetch_add(1, std::memory_order_relaxed);
    fLastAsked.store(volume, std::memory_order_relaxed);
    return QnLogicalVolume::IsAncestor(volume);
  }

  std::size_t Calls() const { return fCalls.load(std::memory_order_relaxed); }
  const QnVPhysicalVolume* LastAsked() const {
    return fLastAsked.load(std::memory_order_relaxed);
  }

 private:
  mutable std::atomic<std::size_t> fCalls{0};
  mutable std::atomic<const QnVPhysicalVolume*> fLastAsked{nullptr};
};

}  // namespace qntest

#endif
