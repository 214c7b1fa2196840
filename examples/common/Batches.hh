#ifndef QNEXAMPLE_BATCHES_HH
#define QNEXAMPLE_BATCHES_HH

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qnexample {

// The histories of one batch: a fixed number, whatever the threads and
// ranks, so that the sums folded batch by batch do not depend on them.
inline constexpr std::int64_t kBatchHistories = 1000;

// The threads to use by default: the cores the standard library reports,
// at least 1.
int DefaultThreads();

// The batches of `histories` histories in batches of `batchSize` (> 0):
// every batch full but the last.
std::int64_t BatchCount(std::int64_t histories, std::int64_t batchSize);

// Plays batches 0 .. batches - 1 on `threads` threads (the calling thread
// alone when 1) and hands each batch's result to `fold`, one at a time and
// in batch order, whichever thread played it: totals folded batch by batch
// are then the same for every number of threads.
//
// `play(batch, thread)` plays one batch on thread number `thread` (0 ..
// threads - 1) and returns its result; a thread plays one batch at a time,
// so per-thread state indexed by `thread` needs no lock. `fold(batch,
// result)` runs under a lock, on whichever thread finished the batch that
// completed the order. The first exception thrown by either stops the
// dealing of batches and is thrown again here once every thread ended.
template <class Play, class Fold>
void PlayBatches(std::int64_t batches, int threads, Play play, Fold fold) {
  if (threads <= 1) {
    for (std::int64_t b = 0; b < batches; ++b) {
      auto result = play(b, 0);
      fold(b, result);
    }
    return;
  }
  using Result = decltype(play(std::int64_t{0}, 0));
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::map<std::int64_t, Result> done;  // finished, not yet folded
  std::int64_t folded = 0;
  std::exception_ptr error;
  const auto work = [&](int thread) {
    try {
      for (std::int64_t b = next++; b < batches && !failed; b = next++) {
        Result result = play(b, thread);
        const std::lock_guard<std::mutex> guard(lock);
        done.emplace(b, std::move(result));
        for (auto first = done.begin();
             first != done.end() && first->first == folded;
             first = done.begin()) {
          fold(first->first, first->second);
          done.erase(first);
          ++folded;
        }
      }
    } catch (...) {
      const std::lock_guard<std::mutex> guard(lock);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) pool.emplace_back(work, t);
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace qnexample

#endif
