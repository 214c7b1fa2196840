#ifndef QNBENCH_OPAQUE_HH
#define QNBENCH_OPAQUE_HH

#include <benchmark/benchmark.h>

namespace qnbench {

// The same object, behind an address the compiler cannot see through: calls
// through the result stay virtual calls, as they are in a host.
template <class T>
T& Opaque(T& object) {
  T* address = &object;
  benchmark::DoNotOptimize(address);
  return *address;
}

}  // namespace qnbench

#endif
