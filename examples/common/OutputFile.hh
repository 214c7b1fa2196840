#ifndef QNEXAMPLE_OUTPUTFILE_HH
#define QNEXAMPLE_OUTPUTFILE_HH

#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace qnexample {

// The system call that writes, or a stand-in with its contract.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);

// Writes all of `contents` to `fd` through `call`: after a short write it
// writes the rest, after EINTR it tries again. Returns 0, or the error of
// the first write that failed otherwise.
int WriteAll(int fd, const std::string& contents, WriteCall call = ::write);

// An output file. A regular file, or one that does not exist yet, appears
// whole or not at all: its contents go to a temporary file beside it, which
// is renamed over it. Symbolic links are followed to the file they name, so
// a link stays a link. Anything else that can be written (a device, a FIFO,
// a descriptor such as /dev/stdout, or the file that standard output or
// standard error writes to) is written in place, appended to, never renamed
// over.
class OutputFile {
 public:
  // Checks now that the target can be written: it is no directory, it is
  // writable if it exists, and a file can be created beside it when it is
  // to be renamed over. Throws std::runtime_error
  // "cannot write <target>: <reason>" otherwise.
  explicit OutputFile(std::string target);
  // Removes a staged file that was never committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Keeps the contents to write: in a new temporary file beside the target,
  // or in memory for a target written in place. Throws std::runtime_error
  // on failure, leaving no file behind.
  void Stage(const std::string& contents);
  // Renames the staged file over the target, or writes the contents to a
  // target written in place. Throws std::runtime_error on failure, leaving
  // a renamed target as it was.
  void Commit();

  const std::string& Target() const { return fTarget; }
  // True when the target is written in place rather than renamed over.
  bool WrittenInPlace() const { return fInPlace; }
  // True when both name the same file, however they spell it.
  bool SameFileAs(const OutputFile& other) const;

 private:
  std::string fTarget;
  // The target with its symbolic links followed: the file renamed over.
  std::string fPath;
  bool fInPlace = false;
  // The file's device and inode when it exists; else its directory's
  // canonical path and its name.
  bool fExists = false;
  dev_t fDevice = 0;
  ino_t fInode = 0;
  std::string fCanonical;
  // Permission bits that a replaced regular file keeps, setuid, setgid
  // and sticky bits included.
  mode_t fMode = 0;
  bool fKeepMode = false;
  std::string fTemporary;
  std::string fStaged;
};

}  // namespace qnexample

#endif
