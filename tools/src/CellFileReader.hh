#ifndef QNTOOLS_CELLFILEREADER_HH
#define QNTOOLS_CELLFILEREADER_HH

#include <vector>

#include "CellLineReader.hh"

namespace qntools {

// A CellLineReader that keeps the values of each cell as read, of the type
// the file gives them: the values of a cell c are Values()[c.first, c.end).
template <typename Value>
class CellFileReader : public CellLineReader {
 public:
  using CellLineReader::CellLineReader;

  // Appends a value to the current cell.
  void Stage(const Value& value) {
    fValues.push_back(value);
    CountStaged();
  }
  const std::vector<Value>& Values() const { return fValues; }

 private:
  std::vector<Value> fValues;
};

}  // namespace qntools

#endif
