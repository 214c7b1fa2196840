/*
 * Works out a default thread count and a rounded-up batch count.
 */
#include "Batches.hh"

namespace qnexample {

int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

std::int64_t BatchCount(std::int64_t histories, std::int64_t batchSize) {
  if (histories <= 0) return 0;
  // Rounds up: 2500 histories by 1000 give 3499 / 1000 = 3.
  return (histories + batchSize - 1) / batchSize;
}

}  // namespace qnexample
