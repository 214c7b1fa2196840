#ifndef QNTOOLS_CELLFILEREADER_HH
#define QNTOOLS_CELLFILEREADER_HH

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "LineReader.hh"
#include "VolumeNames.hh"

class QnVPhysicalVolume;

namespace qntools {

// Reads the cell lines of a biasing file and keeps what they give, so that
// the caller registers nothing before the whole file is known to be sound.
// A fault ends the reading; Finish then reports the first fault of the file
// (a cell given twice may come before it), once.
class CellFileReader {
 public:
  // A cell as read: its volume, replica number, line, and its values
  // Values()[first, end).
  struct Cell {
    const QnVPhysicalVolume* volume;
    int replica;
    std::size_t line;
    std::size_t first;
    std::size_t end;
  };

  // `function` names the caller in reports.
  CellFileReader(std::istream& in, const QnVPhysicalVolume& world,
                 const char* function);

  // Checks that the store read into is empty and that the stream can be
  // read, and reads line 1, the header of `format`; false after a report.
  bool Start(bool storeEmpty, std::string_view format);
  // Reads up to the next cell line, resolves its name and replica number,
  // and gives the rest of the line, the fields that follow; null at the end
  // and after a fault.
  std::string_view* NextCell();
  // Records a fault of the current line and ends the reading.
  void Fault(std::string fault);
  // Reads a field of the current line as a number, `what` naming it in the
  // fault; false after recording a fault.
  bool Number(std::string_view text, std::string_view what, double& value);
  // Records the fault "<what> <quoted text> <fault>" of the current line.
  void ValueFault(std::string_view what, std::string_view text,
                  std::string_view fault);
  // Appends a value to the current cell.
  void Stage(double value) { fValues.push_back(value); }
  // Reports the first fault, if any; false after a report. Then Cells() are
  // in the stores' order.
  bool Finish();

  const std::vector<Cell>& Cells() const { return fCells; }
  const std::vector<double>& Values() const { return fValues; }

 private:
  // Reports "<function> - <fault>."; returns false.
  bool Refuse(std::string_view fault) const;
  void Report(std::size_t line, const std::string& fault) const;
  const QnVPhysicalVolume* Resolve(std::string_view name);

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
  std::vector<double> fValues;
  std::size_t fFaultLine = 0;
  std::string fFault;
};

}  // namespace qntools

#endif
