/*
 * Copies a split limit's three counters into a value that can be added up and sent between ranks
 * as bytes.
 */
#include "SplitLimitCounts.hh"

#include "Bytes.hh"
#include "QnSplitLimit.hh"

namespace qnexample {

SplitLimitCounts SplitLimitCounts::Of(const QnSplitLimit& limit) {
  return {limit.GetCappedDecisions(), limit.GetRefusedDecisions(),
          limit.GetHistoriesAtBudget()};
}

SplitLimitCounts& SplitLimitCounts::operator+=(const SplitLimitCounts& other) {
  capped += other.capped;
  refused += other.refused;
  historiesAtBudget += other.historiesAtBudget;
  return *this;
}

void SplitLimitCounts::Write(ByteWriter& out) const {
  // The bytes carry no tags, so Read must take the counts back in this same order and type.
  out.Put(capped);
  out.Put(refused);
  out.Put(historiesAtBudget);
}

void SplitLimitCounts::Read(ByteReader& in) {
  capped = in.Get<long>();
  refused = in.Get<long>();
  historiesAtBudget = in.Get<long>();
}

}  // namespace qnexample
