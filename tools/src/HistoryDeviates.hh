#ifndef QNTOOLS_HISTORYDEVIATES_HH
#define QNTOOLS_HISTORYDEVIATES_HH

#include <cstdint>

namespace qntools {

// The Philox4x32-10 blocks drawn at once by QnHistoryEngine.
constexpr unsigned kHistoryBlocks = 16;

// Draws the kHistoryBlocks blocks of the key (keyLow, keyHigh), `history`
// and block numbers `first` on (wrapping after 2^64), and writes each
// block's two deviates, from its words (0, 1) and (2, 3), to
// `deviates[0, 2 * kHistoryBlocks)` in that order: the deviates
// QnHistoryEngine::Deviate makes of the words, bit for bit.
void DrawHistoryDeviates(std::uint32_t keyLow, std::uint32_t keyHigh,
                         std::uint64_t history, std::uint64_t first,
                         double* deviates);

}  // namespace qntools

#endif
