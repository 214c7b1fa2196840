#ifndef QNEXAMPLE_SHAREFROMROOT_HH
#define QNEXAMPLE_SHAREFROMROOT_HH

#include <functional>
#include <string>

namespace qnexample {

class Ranks;

// Rank 0's `write()` on every other rank, handed to its `read`: what rank 0
// summed, so that every rank goes on from the same sums. A rank whose read
// throws makes every rank throw (Ranks::Together).
void ShareFromRoot(Ranks& ranks, const std::function<std::string()>& write,
                   const std::function<void(const std::string&)>& read);

}  // namespace qnexample

#endif
