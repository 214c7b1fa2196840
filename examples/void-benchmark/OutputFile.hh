#ifndef VOIDBENCH_OUTPUTFILE_HH
#define VOIDBENCH_OUTPUTFILE_HH

#include <string>

namespace voidbench {

// A result file that is either complete or untouched: a regular file (or a
// new one) is written beside its target and renamed onto it; anything else
// (a device, a FIFO) is written in place. Links are followed.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  // Writes the whole text; throws std::runtime_error naming the path.
  void Write(const std::string& text) const;

 private:
  std::string fPath;
};

}  // namespace voidbench

#endif
