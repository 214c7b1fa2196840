// The current history's totals per region, which EndHistory adds to the
// sums.
#include "QnImportanceGenerator.hh"

void QnImportanceGenerator::HistoryTotals::Clear() {
  // Only the slots in use are reset, so the cost follows the regions touched, not the table's
  // size.
  for (std::uint32_t i : fUsed) fSlots[i] = Slot();
  fUsed.clear();
}

void QnImportanceGenerator::HistoryTotals::Grow() {
  // The size stays a power of two, which the mask needs; fUsed holds slot numbers, so it is
  // rebuilt as the slots move.
  const std::size_t size = fSlots.empty() ? 16 : 2 * fSlots.size();
  std::vector<Slot> old(size);
  old.swap(fSlots);
  std::vector<std::uint32_t> used;
  used.reserve(size * 3 / 4);
  for (std::uint32_t u : fUsed) {
    const Slot& slot = old[u];
    std::size_t i = (static_cast<std::uint32_t>(slot.region) * 0x9e3779b1u) &
                    (size - 1);
    while (fSlots[i].region >= 0) i = (i + 1) & (size - 1);
    fSlots[i] = slot;
    used.push_back(static_cast<std::uint32_t>(i));
  }
  fUsed.swap(used);
}
