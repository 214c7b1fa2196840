/*
 * Writes a file by filling a hidden temporary beside it and renaming that over the target. The
 * constructor tests the target early, Stage writes the temporary and Commit renames it. fTemporary
 * links the steps: it holds a path only while a temporary file awaits its rename, and the
 * destructor removes whatever it still names. Failures in these steps throw through one helper.
 */
#include "OutputFile.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace slabshield {

namespace {

[[noreturn]] void Fail(const std::string& target, const std::string& reason) {
  throw std::runtime_error("cannot write " + target + ": " + reason);
}

std::string Reason(int error) { return std::strerror(error); }

// A hidden name beside the target, as a template for mkstemp.
std::string TemporaryTemplate(const std::string& target) {
  // "out/a.json" gives "out/.a.json.tmp-XXXXXX", and "a.json" gives "./.a.json.tmp-XXXXXX".
  // Staying in the target's directory matters because rename cannot cross file systems.
  const std::size_t slash = target.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? target : target.substr(slash + 1);
  // A target ending in a slash leaves no name.
  if (name.empty()) Fail(target, "not a file name");
  return (slash == std::string::npos ? directory + "/" : directory) + "." +
         name + ".tmp-XXXXXX";
}

// Creates the temporary file; returns its descriptor and sets `path`.
int CreateTemporary(const std::string& target, std::string& path) {
  std::string pattern = TemporaryTemplate(target);
  // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) Fail(target, Reason(errno));
  path = buffer.data();
  return fd;
}

}  // namespace

OutputFile::OutputFile(std::string target) : fTarget(std::move(target)) {
  if (fTarget.empty()) Fail("''", "not a file name");
  struct stat status;
  if (stat(fTarget.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) Fail(fTarget, Reason(EISDIR));
    if (!S_ISREG(status.st_mode)) Fail(fTarget, "not a regular file");
    // Tested explicitly because rename asks for rights on the directory, not on the file it
    // replaces.
    if (access(fTarget.c_str(), W_OK) != 0) Fail(fTarget, Reason(errno));
  } else if (errno != ENOENT) {
    Fail(fTarget, Reason(errno));
  }
  // A probe, removed at once: nothing lies beside the target during the run.
  std::string probe;
  const int fd = CreateTemporary(fTarget, probe);
  close(fd);
  unlink(probe.c_str());
}

OutputFile::~OutputFile() {
  if (!fTemporary.empty()) unlink(fTemporary.c_str());
}

void OutputFile::Stage(const std::string& contents) {
  // Staging again drops the earlier temporary file.
  if (!fTemporary.empty()) {
    unlink(fTemporary.c_str());
    fTemporary.clear();
  }
  std::string path;
  const int fd = CreateTemporary(fTarget, path);
  fTemporary = path;
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = umask(0);
  umask(mask);
  int error = 0;
  // With a mask of 022 the mode becomes 0644.
  if (fchmod(fd, 0666 & ~mask) != 0) error = errno;
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (error == 0 && left > 0) {
    // write may take only part of the data, so the loop advances by what was taken and retries
    // after a signal.
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // close can report a late write error; an earlier error takes precedence.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(fTemporary.c_str());
    fTemporary.clear();
    Fail(fTarget, Reason(error));
  }
}

void OutputFile::Commit() {
  if (fTemporary.empty()) Fail(fTarget, "nothing staged");
  if (rename(fTemporary.c_str(), fTarget.c_str()) != 0) {
    // Saved first, as unlink may change errno.
    const int error = errno;
    unlink(fTemporary.c_str());
    fTemporary.clear();
    Fail(fTarget, Reason(error));
  }
  // Keeps the destructor from unlinking, and makes a second Commit without a new Stage fail.
  fTemporary.clear();
}

}  // namespace slabshield
