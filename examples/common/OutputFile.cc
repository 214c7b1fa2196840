#include "OutputFile.hh"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qnexample {

namespace {

// As the kernel allows when it follows links itself.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(const std::string& target, const std::string& reason) {
  throw std::runtime_error("cannot write " + target + ": " + reason);
}

std::string Reason(int error) { return std::strerror(error); }

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link in /proc, such as /proc/self/fd/1 behind /dev/stdout, names an
// open descriptor rather than a file.
bool IsDescriptorLink(const std::string& link) {
  struct statfs filesystem;
  return statfs(Directory(link).c_str(), &filesystem) == 0 &&
         filesystem.f_type == PROC_SUPER_MAGIC;
}

// The kernel's file system of a directory, proc or sysfs, where a result
// has no place (root may write there, but it takes no new files, and its
// files are settings, not results); nothing for any other.
const char* KernelFileSystem(const std::string& directory) {
  struct statfs filesystem;
  if (statfs(directory.c_str(), &filesystem) != 0) return nullptr;
  if (filesystem.f_type == PROC_SUPER_MAGIC) return "proc";
  if (filesystem.f_type == SYSFS_MAGIC) return "sysfs";
  return nullptr;
}

// The file that standard output or standard error writes to.
bool IsStandardStreamFile(const struct stat& file) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream;
    if (fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev &&
        stream.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

// Creates a hidden temporary file beside `path`; returns its descriptor
// and sets `temporary`.
int CreateTemporary(const std::string& target, const std::string& path,
                    std::string& temporary) {
  const std::string name = Name(path);
  if (name.empty()) Fail(target, "not a file name");
  const std::string pattern = Directory(path) + "/." + name + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) Fail(target, Reason(errno));
  temporary = buffer.data();
  return fd;
}

}  // namespace

int WriteAll(int fd, const std::string& contents, WriteCall call) {
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t written = call(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would never end.
    if (written == 0) return EIO;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

OutputFile::OutputFile(std::string target)
    : fTarget(std::move(target)), fPath(fTarget) {
  if (fTarget.empty()) Fail("''", "not a file name");
  // Follow the links one by one: the last names the file to replace.
  struct stat status;
  for (int links = 0;; ++links) {
    if (lstat(fPath.c_str(), &status) != 0) {
      if (errno != ENOENT) Fail(fTarget, Reason(errno));
      break;
    }
    fExists = true;
    if (!S_ISLNK(status.st_mode)) break;
    if (links == kMaxLinks) Fail(fTarget, Reason(ELOOP));
    if (IsDescriptorLink(fPath)) {
      fInPlace = true;
      break;
    }
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = readlink(fPath.c_str(), link.data(), PATH_MAX);
    if (length < 0) Fail(fTarget, Reason(errno));
    const std::string next(link.data(), static_cast<std::size_t>(length));
    if (next.empty()) Fail(fTarget, Reason(ENOENT));
    fPath = next.front() == '/' ? next : Directory(fPath) + "/" + next;
    fExists = false;
  }

  if (fExists) {
    // Whatever the links lead to, as the kernel resolves them.
    if (stat(fTarget.c_str(), &status) != 0) Fail(fTarget, Reason(errno));
    if (S_ISDIR(status.st_mode)) Fail(fTarget, Reason(EISDIR));
    if (!S_ISREG(status.st_mode) || IsStandardStreamFile(status)) {
      fInPlace = true;
    }
    if (access(fTarget.c_str(), W_OK) != 0) Fail(fTarget, Reason(errno));
    fDevice = status.st_dev;
    fInode = status.st_ino;
    fMode = status.st_mode & 07777;
    fKeepMode = true;
  }
  if (fInPlace) return;
  if (const char* kernel = KernelFileSystem(Directory(fPath))) {
    Fail(fTarget, std::string("a file of the kernel's ") + kernel +
                      " file system, which takes no results");
  }

  // A probe, removed at once: nothing lies beside the target during the run.
  std::string probe;
  close(CreateTemporary(fTarget, fPath, probe));
  unlink(probe.c_str());
  if (!fExists) {
    char* directory = realpath(Directory(fPath).c_str(), nullptr);
    if (directory == nullptr) Fail(fTarget, Reason(errno));
    fCanonical = std::string(directory) + "/" + Name(fPath);
    std::free(directory);
  }
}

OutputFile::~OutputFile() {
  if (!fTemporary.empty()) unlink(fTemporary.c_str());
}

bool OutputFile::SameFileAs(const OutputFile& other) const {
  if (fExists != other.fExists) return false;
  if (fExists) return fDevice == other.fDevice && fInode == other.fInode;
  return fCanonical == other.fCanonical;
}

void OutputFile::Stage(const std::string& contents) {
  if (fInPlace) {
    fStaged = contents;
    return;
  }
  if (!fTemporary.empty()) {
    unlink(fTemporary.c_str());
    fTemporary.clear();
  }
  const int fd = CreateTemporary(fTarget, fPath, fTemporary);
  // mkstemp makes the file private: give it the mode of the file it
  // replaces, or the mode a new file would get.
  mode_t mode = fMode;
  if (!fKeepMode) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // The mode is set after the contents: a write by an owner without the
  // privilege to keep them clears the setuid and setgid bits.
  int error = WriteAll(fd, contents);
  if (error == 0 && fchmod(fd, mode) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(fTemporary.c_str());
    fTemporary.clear();
    Fail(fTarget, Reason(error));
  }
}

void OutputFile::Commit() {
  if (fInPlace) {
    const int fd = open(fTarget.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) Fail(fTarget, Reason(errno));
    int error = WriteAll(fd, fStaged);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) Fail(fTarget, Reason(error));
    return;
  }
  if (fTemporary.empty()) Fail(fTarget, "nothing staged");
  if (rename(fTemporary.c_str(), fPath.c_str()) != 0) {
    const int error = errno;
    unlink(fTemporary.c_str());
    fTemporary.clear();
    Fail(fTarget, Reason(error));
  }
  fTemporary.clear();
}

}  // namespace qnexample
