#ifndef QNTEST_COUNTINGLOGICALVOLUME_HH
#define QNTEST_COUNTINGLOGICALVOLUME_HH

#include <cstddef>

#include "QnLogicalVolume.hh"

namespace qntest {

// A logical volume that counts the ancestry questions it is asked, for the
// world of a store.
class CountingLogicalVolume : public QnLogicalVolume {
 public:
  using QnLogicalVolume::QnLogicalVolume;

  bool IsAncestor(const QnVPhysicalVolume* volume) const override {
    ++fCalls;
    fLastAsked = volume;
    return QnLogicalVolume::IsAncestor(volume);
  }

  std::size_t Calls() const { return fCalls; }
  const QnVPhysicalVolume* LastAsked() const { return fLastAsked; }

 private:
  mutable std::size_t fCalls = 0;
  mutable const QnVPhysicalVolume* fLastAsked = nullptr;
};

}  // namespace qntest

#endif
