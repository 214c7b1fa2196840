#ifndef QNTOOLS_CELLLINEREADER_HH
#define QNTOOLS_CELLLINEREADER_HH

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LineReader.hh"
#include "VolumeNames.hh"

class QnVPhysicalVolume;

namespace qntools {

// Reads the lines of a biasing file: its header, its cell lines up to the
// closing line that counts them, and nothing after that but blanks and
// comments. It keeps the cells read, each a distinct cell of the store's
// world (a repeat is a fault at its line), so that the caller registers
// nothing before the whole file is known to be sound; CellFileReader keeps
// their values. A fault ends the reading; Finish then reports it, once.
class CellLineReader {
 public:
  // A cell as read: its volume, replica number, line, and the index range
  // [first, end) of its values among those staged.
  struct Cell {
    const QnVPhysicalVolume* volume;
    int replica;
    std::size_t line;
    std::size_t first;
    std::size_t end;
  };

  // `function` names the caller in reports.
  CellLineReader(std::istream& in, const QnVPhysicalVolume& world,
                 const char* function);

  // Checks that the store read into is empty and that the stream can be
  // read, and reads line 1, the header of `format`; false after a report.
  bool Start(bool storeEmpty, std::string_view format);
  // Reads up to the next cell line, resolves its name and replica number,
  // and gives the rest of the line, the fields that follow; null at the
  // closing line and after a fault.
  std::string_view* NextCell();
  // Records a fault of the current line and ends the reading.
  void Fault(std::string fault);
  // Reads a field of the current line as a number, `what` naming it in the
  // fault; false after recording a fault.
  bool Number(std::string_view text, std::string_view what, double& value);
  // Records the fault "<what> <quoted text> <fault>" of the current line.
  void ValueFault(std::string_view what, std::string_view text,
                  std::string_view fault);
  // Reads what follows the closing line, then reports the fault, if any;
  // false after a report. Then Cells() are in the stores' order.
  bool Finish();

  const std::vector<Cell>& Cells() const { return fCells; }

 protected:
  // One more value staged for the current cell.
  void CountStaged() { ++fStaged; }

 private:
  struct Key {
    const QnVPhysicalVolume* volume;
    int replica;
    bool operator==(const Key& other) const {
      return volume == other.volume && replica == other.replica;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  // Reports "<function> - <fault>."; returns false.
  bool Refuse(std::string_view fault) const;
  void Report(std::size_t line, const std::string& fault) const;
  // The next line that holds more than blanks and a comment, in fRest;
  // false at the end of the stream (a fault unless `closed`) and after a
  // fault.
  bool NextLine(bool closed);
  const QnVPhysicalVolume* Resolve(std::string_view name);
  // Whether the cell was read before; `line` then names where.
  bool Repeated(const Key& key, std::size_t& line);
  // Reads the closing line in fRest, "end <count of cells>".
  void Close();

  std::istream& fIn;
  const char* fFunction;
  VolumeNames fNames;
  LineReader fLines;
  std::string_view fRest;
  std::string fScratch;
  // The last name resolved, for a file's runs of cells of one volume.
  std::string fLastName;
  const QnVPhysicalVolume* fLastVolume = nullptr;
  std::vector<Cell> fCells;
  std::size_t fStaged = 0;
  // Each cell read by its index in fCells, made once the cells stop coming
  // in the stores' order: until then a repeat can only be the cell before.
  std::unordered_map<Key, std::size_t, KeyHash> fIndex;
  bool fClosed = false;
  std::size_t fFaultLine = 0;
  std::string fFault;
  bool fReadError = false;
};

}  // namespace qntools

#endif
