#ifndef QNFUZZ_GUARDEDCALL_HH
#define QNFUZZ_GUARDEDCALL_HH

#include <cstddef>
#include <vector>

#include "support/Check.hh"
#include "support/RecordingReporter.hh"

namespace qnfuzz {

// Runs `call` with the reporter throwing at its report number `throwAt`
// (0: never) and returns whether the call completed. Fails unless it threw
// exactly when `throwAt` names one of the `expected` reports, and unless the
// reports seen are the expected ones, up to the throw.
template <typename Call, typename Describe>
bool GuardedCall(qntest::RecordingReporter& reporter, const Call& call,
                 const std::vector<qntest::Report>& expected,
                 std::size_t throwAt, const Describe& what) {
  reporter.Clear();
  reporter.ThrowAt(throwAt);
  const bool mustThrow = throwAt != 0 && throwAt <= expected.size();
  bool completed = true;
  try {
    call();
  } catch (const qntest::ReporterThrow&) {
    completed = false;
  }
  reporter.NeverThrow();
  Expect(completed != mustThrow, what,
         mustThrow ? "the reporter's throw was swallowed"
                   : "threw without a throwing report");
  const std::size_t seen = completed ? expected.size() : throwAt;
  ExpectReports(
      reporter,
      std::vector<qntest::Report>(expected.begin(), expected.begin() + seen),
      what);
  return completed;
}

}  // namespace qnfuzz

#endif
