/*
 * Lets the processes of a run exchange bytes and fail together, over MPI when built with it and
 * launched as a job, else as a single rank that communicates with nobody. Together turns an
 * exception into text and hands it to Agree, which compares one flag across the ranks and gathers
 * the messages only after a failure. The MPI calls are collective: a rank that skips one, or makes
 * them in another order, leaves the others waiting.
 */
#include "Ranks.hh"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#ifdef QNEXAMPLE_WITH_MPI
#include <mpi.h>
#endif

namespace qnexample {

std::string JoinedFailures(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& line : failures) {
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

void Ranks::Together(const std::function<void()>& step) {
  std::string failure;
  try {
    step();
  } catch (const RanksFailure&) {
    // Has to come before the std::exception handler, which would otherwise catch this derived type
    // and start a second agreement.
    throw;
  } catch (const std::exception& error) {
    // Rethrown here, the exception keeps its own type for the caller.
    if (fSize == 1) throw;
    failure = error.what();
    // Agree reads an empty text as success, so an exception without a message needs one.
    if (failure.empty()) failure = "failed";
  }
  std::vector<std::string> failures;
  if (Agree(failure, failures)) return;
  throw RanksFailure(IsRoot() ? JoinedFailures(failures)
                              : "another rank failed");
}

#ifdef QNEXAMPLE_WITH_MPI

namespace {

void Check(int code, const char* call) {
  if (code != MPI_SUCCESS) {
    throw std::runtime_error(std::string(call) + " failed");
  }
}

// MPI counts are int, so a larger size is refused before it is narrowed.
int Size(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(INT_MAX)) {
    throw std::runtime_error("more than 2 GiB to send between ranks");
  }
  return static_cast<int>(bytes);
}

}  // namespace

namespace {

// Whether mpirun (or another launcher of MPI jobs) started this process: a
// program started alone runs as one rank without starting MPI.
bool Launched() {
  // Only the presence of a variable counts, not its value.
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

}  // namespace

// fMpi is remembered so that the destructor finalizes MPI only where it was started.
Ranks::Ranks(int& argc, char**& argv) : fMpi(Launched()) {
  if (!fMpi) return;
  // Only the main thread calls MPI; the others play batches.
  int provided = 0;
  Check(MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided),
        "MPI_Init_thread");
  Check(MPI_Comm_rank(MPI_COMM_WORLD, &fRank), "MPI_Comm_rank");
  Check(MPI_Comm_size(MPI_COMM_WORLD, &fSize), "MPI_Comm_size");
}

Ranks::~Ranks() {
  if (fMpi) MPI_Finalize();
}

bool Ranks::Agree(const std::string& failure,
                  std::vector<std::string>& failures) {
  if (fSize == 1) {
    if (failure.empty()) return true;
    failures.push_back("rank 0: " + failure);
    return false;
  }
  const int ok = failure.empty() ? 1 : 0;
  int allOk = 0;
  // The minimum is 1 only if every rank sent 1: flags 1, 1, 0 give 0 everywhere, so all ranks take
  // the same branch below.
  Check(MPI_Allreduce(&ok, &allOk, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD),
        "MPI_Allreduce");
  if (allOk == 1) return true;
  // Ranks that succeeded must join this gather too, with their empty text. Away from rank 0 the
  // result is empty, so the loop adds nothing there.
  const std::vector<std::string> all = Gather(failure);
  for (std::size_t r = 0; r < all.size(); ++r) {
    if (!all[r].empty()) {
      failures.push_back("rank " + std::to_string(r) + ": " + all[r]);
    }
  }
  return false;
}

std::vector<std::string> Ranks::Gather(const std::string& mine) const {
  if (fSize == 1) return {mine};
  const int size = qnexample::Size(mine.size());
  // Stays empty away from the root, where MPI ignores the receive arguments; the loops below then
  // do nothing and the result is empty.
  std::vector<int> sizes(IsRoot() ? static_cast<std::size_t>(fSize) : 0);
  Check(MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0,
                   MPI_COMM_WORLD),
        "MPI_Gather");
  std::vector<int> offsets(sizes.size(), 0);
  std::size_t total = 0;
  for (std::size_t r = 0; r < sizes.size(); ++r) {
    // Sizes 3, 0 and 5 give offsets 0, 3 and 3 and a total of 8; a rank that sent nothing still
    // gets its own empty entry.
    offsets[r] = qnexample::Size(total);
    total += static_cast<std::size_t>(sizes[r]);
  }
  qnexample::Size(total);
  std::string bytes(total, '\0');
  Check(MPI_Gatherv(mine.data(), size, MPI_CHAR, bytes.data(), sizes.data(),
                    offsets.data(), MPI_CHAR, 0, MPI_COMM_WORLD),
        "MPI_Gatherv");
  std::vector<std::string> all;
  for (std::size_t r = 0; r < sizes.size(); ++r) {
    all.push_back(bytes.substr(static_cast<std::size_t>(offsets[r]),
                               static_cast<std::size_t>(sizes[r])));
  }
  return all;
}

std::string Ranks::Broadcast(const std::string& fromRoot) const {
  if (fSize == 1) return fromRoot;
  int size = IsRoot() ? qnexample::Size(fromRoot.size()) : 0;
  // The size goes first because the other ranks must allocate their buffer before the bytes
  // arrive.
  Check(MPI_Bcast(&size, 1, MPI_INT, 0, MPI_COMM_WORLD), "MPI_Bcast");
  std::string bytes = IsRoot() ? fromRoot : std::string(size, '\0');
  Check(MPI_Bcast(bytes.data(), size, MPI_CHAR, 0, MPI_COMM_WORLD),
        "MPI_Bcast");
  return bytes;
}

#else  // one rank

// The members keep their defaults, rank 0 of 1, so IsRoot is true.
Ranks::Ranks(int&, char**&) {}

Ranks::~Ranks() = default;

// Together does not bring a failure here, as it rethrows first on one rank; a direct caller gets
// the same "rank 0: " form as under MPI.
bool Ranks::Agree(const std::string& failure,
                  std::vector<std::string>& failures) {
  if (failure.empty()) return true;
  failures.push_back("rank 0: " + failure);
  return false;
}

std::vector<std::string> Ranks::Gather(const std::string& mine) const {
  return {mine};
}

std::string Ranks::Broadcast(const std::string& fromRoot) const {
  return fromRoot;
}

#endif

}  // namespace qnexample
