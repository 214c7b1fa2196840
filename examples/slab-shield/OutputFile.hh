#ifndef SLABSHIELD_OUTPUTFILE_HH
#define SLABSHIELD_OUTPUTFILE_HH

#include <string>

namespace slabshield {

// An output file that appears whole or not at all: its contents go to a
// temporary file beside the target, which is renamed over the target.
class OutputFile {
 public:
  // Checks now that the target can be written: it is no directory, it is
  // writable if it exists, and a file can be created beside it. Throws
  // std::runtime_error "cannot write <target>: <reason>" otherwise.
  explicit OutputFile(std::string target);
  // Removes a staged file that was never committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the contents to a new temporary file beside the target. Throws
  // std::runtime_error on failure, leaving no file behind.
  void Stage(const std::string& contents);
  // Renames the staged file over the target. Throws std::runtime_error on
  // failure, leaving the target as it was.
  void Commit();

  const std::string& Target() const { return fTarget; }

 private:
  std::string fTarget;
  std::string fTemporary;
};

}  // namespace slabshield

#endif
