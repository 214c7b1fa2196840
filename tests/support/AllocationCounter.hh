#ifndef QNTEST_ALLOCATIONCOUNTER_HH
#define QNTEST_ALLOCATIONCOUNTER_HH

#include <cstddef>

namespace qntest {

// Counts the calls of the global operator new made while it lives, in any
// thread. A program that uses it links the counting operator new.
class AllocationCounter {
 public:
  AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t Count() const;

 private:
  std::size_t fStart;
};

// Whether the counting operator new is the one this program calls.
bool AllocationCountingActive();

}  // namespace qntest

#endif
