#ifndef QNEXAMPLE_SPLITLIMITCOUNTS_HH
#define QNEXAMPLE_SPLITLIMITCOUNTS_HH

class QnSplitLimit;

namespace qnexample {

class ByteReader;
class ByteWriter;

// What a split limit did, summed over batches: splits capped to the
// limit's most particles, splits refused past the history budget, and
// histories that reached it.
struct SplitLimitCounts {
  long capped = 0;
  long refused = 0;
  long historiesAtBudget = 0;

  // The counts of one split limit.
  static SplitLimitCounts Of(const QnSplitLimit& limit);
  SplitLimitCounts& operator+=(const SplitLimitCounts& other);
  // The counts, bit for bit, to move them between ranks.
  void Write(ByteWriter& out) const;
  void Read(ByteReader& in);
};

}  // namespace qnexample

#endif
