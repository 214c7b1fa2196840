// The generator's set of pairs of regions entered one from the other,
// beyond the first two of each region.
#include <algorithm>

#include "QnImportanceGenerator.hh"

std::size_t QnImportanceGenerator::PairSet::Slot(std::uint64_t key) const {
  // Fibonacci hashing: the high bits of the product, as many as the table
  // has slots.
  const std::uint64_t mixed = key * 0x9e3779b97f4a7c15u;
  return static_cast<std::size_t>(mixed >> 32) & (fSlots.size() - 1);
}

bool QnImportanceGenerator::PairSet::Contains(std::uint64_t key) const {
  if (fSlots.empty()) return false;
  for (std::size_t i = Slot(key);; i = (i + 1) & (fSlots.size() - 1)) {
    if (fSlots[i] == key) return true;
    if (fSlots[i] == kEmpty) return false;
  }
}

bool QnImportanceGenerator::PairSet::Insert(std::uint64_t key) {
  if (Contains(key)) return false;
  // At most three quarters full.
  if (4 * (fSize + 1) > 3 * fSlots.size()) {
    std::vector<std::uint64_t> old(std::max<std::size_t>(16, 2 * fSlots.size()),
                                   kEmpty);
    old.swap(fSlots);
    for (std::uint64_t k : old) {
      if (k == kEmpty) continue;
      std::size_t i = Slot(k);
      while (fSlots[i] != kEmpty) i = (i + 1) & (fSlots.size() - 1);
      fSlots[i] = k;
    }
  }
  std::size_t i = Slot(key);
  while (fSlots[i] != kEmpty) i = (i + 1) & (fSlots.size() - 1);
  fSlots[i] = key;
  ++fSize;
  return true;
}

std::vector<std::uint64_t> QnImportanceGenerator::PairSet::Keys() const {
  std::vector<std::uint64_t> keys;
  keys.reserve(fSize);
  for (std::uint64_t key : fSlots) {
    if (key != kEmpty) keys.push_back(key);
  }
  return keys;
}
