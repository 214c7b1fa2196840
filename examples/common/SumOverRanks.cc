/*
 * Gathers every rank's values as bytes and adds them up on rank 0.
 */
#include "SumOverRanks.hh"

#include <string>

#include "Bytes.hh"
#include "Ranks.hh"

namespace qnexample {

void SumOverRanks(Ranks& ranks, std::vector<double>& values) {
  ByteWriter mine;
  for (double value : values) mine.Put(value);
  const std::vector<std::string> all = ranks.Gather(mine.Bytes());
  if (!ranks.IsRoot()) return;
  // Starts at 1, since rank 0's own values are already in the sum.
  for (std::size_t r = 1; r < all.size(); ++r) {
    ByteReader in(all[r]);
    for (double& value : values) value += in.Get<double>();
  }
}

}  // namespace qnexample
