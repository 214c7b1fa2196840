/*
 * Puts the text in a temporary file next to the target, syncs it to disk and renames it over the
 * target, so a failure on the way leaves the old content in place. A path that exists but is not a
 * regular file skips all this and is written directly.
 */
#include "OutputFile.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace voidbench {

OutputFile::OutputFile(std::string path) : fPath(std::move(path)) {}

void OutputFile::Write(const std::string& text) const {
  struct stat status {};
  const bool exists = ::stat(fPath.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    std::ofstream out(fPath, std::ios::binary);
    out << text;
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + fPath);
    return;
  }
  // The link's target, so that the rename replaces the file, not the link.
  std::string target = fPath;
  // realpath fails for a file that does not exist yet; the path is then used as given.
  if (char* real = ::realpath(fPath.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  // mkstemp fills in the six X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> temporary(target.begin(), target.end());
  const std::string suffix = ".tmp-XXXXXX";
  temporary.insert(temporary.end(), suffix.begin(), suffix.end());
  temporary.push_back('\0');
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    throw std::runtime_error("cannot write " + fPath + ": " +
                             std::strerror(errno));
  }
  std::size_t written = 0;
  // One write may take only part of the text, so the loop goes on from where it stopped; an early
  // end leaves `written` short and `ok` false.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so that the target's name does not come to stand for data not yet on
  // disk. mkstemp creates the file with owner-only access, hence the mode set next.
  const bool ok = written == text.size() && ::fsync(fd) == 0;
  ::fchmod(fd, exists ? (status.st_mode & 07777) : 0644);
  ::close(fd);
  if (!ok || std::rename(temporary.data(), target.c_str()) != 0) {
    std::remove(temporary.data());
    throw std::runtime_error("cannot write " + fPath);
  }
}

}  // namespace voidbench
