#ifndef QNEXAMPLE_RANKS_HH
#define QNEXAMPLE_RANKS_HH

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qnexample {

// What Ranks::Together throws on every rank when its step failed on any:
// every rank has it at the same point, so a Together around that one passes
// it on as it is, with no agreeing again.
// The failing ranks' messages joined by "; ", as rank 0 reports them.
std::string JoinedFailures(const std::vector<std::string>& failures);

struct RanksFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The processes of a run: Open MPI's ranks when the examples are built with
// it and started by mpirun, else one rank (and MPI is not started). Only the
// thread that made the object calls it. Every rank makes the same calls in the
// same order; a rank that fails says so at the next Agree, so that none waits
// for it.
class Ranks {
 public:
  // Starts MPI when built with it and started by mpirun; argc and argv as
  // main has them.
  Ranks(int& argc, char**& argv);
  // Ends MPI.
  ~Ranks();
  Ranks(const Ranks&) = delete;
  Ranks& operator=(const Ranks&) = delete;

  int Rank() const { return fRank; }
  int Size() const { return fSize; }
  bool IsRoot() const { return fRank == 0; }

  // Whether every rank succeeded: `failure` is empty on a rank that did.
  // Where some failed, rank 0 gets their messages, "rank R: message", in
  // rank order, in `failures`; the other ranks get nothing there.
  bool Agree(const std::string& failure, std::vector<std::string>& failures);
  // Runs `step` on every rank, then agrees: where it threw on any rank,
  // throws RanksFailure on every rank, on rank 0 with the failing ranks'
  // messages ("rank R: message", joined by "; "), elsewhere with "another
  // rank failed". A RanksFailure from a Together inside `step` goes on as
  // it is. One rank alone throws its own exception as is.
  void Together(const std::function<void()>& step);
  // Every rank's bytes at rank 0, in rank order; nothing on the others.
  std::vector<std::string> Gather(const std::string& mine) const;
  // Rank 0's bytes on every rank.
  std::string Broadcast(const std::string& fromRoot) const;

 private:
  [[maybe_unused]] bool fMpi = false;  // MPI started, when built with it
  int fRank = 0;
  int fSize = 1;
};

}  // namespace qnexample

#endif
