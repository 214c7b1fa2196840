// The current history's totals per region, which EndHistory adds to the
// sums.
#include "QnImportanceGenerator.hh"

namespace {

std::size_t Hashed(std::int32_t region, std::size_t size) {
  return (static_cast<std::uint32_t>(region) * 0x9e3779b1u) & (size - 1);
}

}  // namespace

void QnImportanceGenerator::HistoryTotals::Add(std::int32_t region,
                                               double weight, double score) {
  // At most three quarters full.
  if (4 * (fUsed.size() + 1) > 3 * fSlots.size()) {
    Rehash(fSlots.empty() ? 16 : 2 * fSlots.size());
  }
  const std::size_t mask = fSlots.size() - 1;
  std::size_t i = Hashed(region, fSlots.size());
  while (fSlots[i].region != region && fSlots[i].region >= 0) i = (i + 1) & mask;
  Slot& slot = fSlots[i];
  if (slot.region < 0) {
    slot.region = region;
    fUsed.push_back(static_cast<std::uint32_t>(i));
  }
  ++slot.entries;
  slot.w += weight;
  slot.s += score;
}

void QnImportanceGenerator::HistoryTotals::Clear() {
  for (std::uint32_t i : fUsed) fSlots[i] = Slot();
  fUsed.clear();
}

void QnImportanceGenerator::HistoryTotals::Rehash(std::size_t size) {
  std::vector<Slot> old(size);
  old.swap(fSlots);
  std::vector<std::uint32_t> used;
  used.reserve(size * 3 / 4);
  for (std::uint32_t u : fUsed) {
    const Slot& slot = old[u];
    std::size_t i = Hashed(slot.region, size);
    while (fSlots[i].region >= 0) i = (i + 1) & (size - 1);
    fSlots[i] = slot;
    used.push_back(static_cast<std::uint32_t>(i));
  }
  fUsed.swap(used);
}
