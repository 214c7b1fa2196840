#include "HistoryDeviates.hh"

#include <Random123/philox.h>

// The blocks are independent, so the loop over them is vectorised, each
// lane a block. The x86-64 build keeps a version for AVX-512 and one for
// AVX2 beside the baseline's, chosen at load time by the processor. (The
// versions are made of a function of this file alone: a declaration elsewhere
// would need the attribute for one compiler and refuse it for the other.)
// ThreadSanitizer would instrument the function that chooses, which the
// loader calls before the sanitizer's runtime is up: its builds take the
// baseline alone.
#if defined(__SANITIZE_THREAD__)
#define QN_HISTORY_BASELINE_ONLY
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QN_HISTORY_BASELINE_ONLY
#endif
#endif
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute) && \
    !defined(QN_HISTORY_BASELINE_ONLY)
#if __has_attribute(target_clones)
#define QN_HISTORY_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
#endif
#ifndef QN_HISTORY_CLONES
#define QN_HISTORY_CLONES
#endif

namespace qntools {

namespace {

// Deviate(word) of the 64-bit word (high << 32) | low, made of two 32-bit
// conversions, which vectorise where one of 64 bits does not: the upper 53
// bits of the word, high * 2^21 + (low >> 11), are below 2^53, so both the
// parts and their sum are exact before the same last addition.
inline double WordsDeviate(std::uint32_t low, std::uint32_t high) {
  constexpr double kNearlyHalfUlp = 0x1p-54 - 0x1p-100;
  const double upper =
      static_cast<double>(static_cast<std::int32_t>(high ^ 0x80000000u)) +
      0x1p31;
  const double lower =
      static_cast<double>(static_cast<std::int32_t>(low >> 11));
  return (upper * 0x1p-32 + lower * 0x1p-53) + kNearlyHalfUlp;
}

QN_HISTORY_CLONES void DrawBlocks(std::uint32_t keyLow, std::uint32_t keyHigh,
                                  std::uint64_t history, std::uint64_t first,
                                  double* deviates) {
  const r123::Philox4x32::key_type key = {{keyLow, keyHigh}};
  const auto historyLow = static_cast<std::uint32_t>(history);
  const auto historyHigh = static_cast<std::uint32_t>(history >> 32);
  const auto firstLow = static_cast<std::uint32_t>(first);
  const auto firstHigh = static_cast<std::uint32_t>(first >> 32);
  for (unsigned b = 0; b < kHistoryBlocks; ++b) {
    // The block number first + b in 32-bit halves, the carry added.
    const std::uint32_t low = firstLow + b;
    const std::uint32_t high = firstHigh + (low < firstLow ? 1u : 0u);
    const r123::Philox4x32::ctr_type counter = {
        {low, high, historyLow, historyHigh}};
    const r123::Philox4x32::ctr_type words = r123::Philox4x32()(counter, key);
    deviates[2 * b] = WordsDeviate(words[0], words[1]);
    deviates[2 * b + 1] = WordsDeviate(words[2], words[3]);
  }
}

}  // namespace

void DrawHistoryDeviates(std::uint32_t keyLow, std::uint32_t keyHigh,
                         std::uint64_t history, std::uint64_t first,
                         double* deviates) {
  DrawBlocks(keyLow, keyHigh, history, first, deviates);
}

}  // namespace qntools
