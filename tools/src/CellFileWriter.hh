#ifndef QNTOOLS_CELLFILEWRITER_HH
#define QNTOOLS_CELLFILEWRITER_HH

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "VolumeNames.hh"

class QnGeometryCell;
class QnVPhysicalVolume;

namespace qntools {

// Writes a biasing file in two passes over a store: first every cell is
// checked (Check, Fits, Refuse), so that a store that would not read back is
// refused before a byte is written; then the lines go out through a buffer
// of bounded size.
class CellFileWriter {
 public:
  // `function` names the caller in reports.
  CellFileWriter(std::ostream& out, const QnVPhysicalVolume& world,
                 const char* function);

  // True when the cell's volume is the one volume of the world with its
  // name; otherwise reports and returns false.
  bool Check(const QnGeometryCell& cell);
  // True when the line of a checked cell, whose values take `valueBytes`
  // bytes, is no longer than a reader takes.
  bool Fits(const QnGeometryCell& cell, std::size_t valueBytes) const;
  // Reports "<function> - Cell <name> <replica>: <fault>." and sets the
  // stream's failbit, before the report unless the stream's exception mask
  // asks for an exception on it.
  void Refuse(const QnGeometryCell& cell, std::string_view fault);

  // Writes the header of `format` and the comment that names the columns.
  void Begin(std::string_view format, std::string_view columns);
  // Starts the cell's line with its name and replica number; the caller
  // appends its values, each after a space, then calls EndLine.
  std::string& StartLine(const QnGeometryCell& cell);
  void EndLine();
  // Writes the closing line, which counts the cell lines, and what the
  // buffer still holds.
  void End();

 private:
  // The cell's name as the file writes it, kept for the cells that follow
  // of the same volume.
  const std::string& NameText(const QnVPhysicalVolume& volume);

  std::ostream& fOut;
  const QnVPhysicalVolume& fWorld;
  const char* fFunction;
  VolumeNames fNames;
  const QnVPhysicalVolume* fNamed = nullptr;
  std::string fNameText;
  std::string fBuffer;
  std::size_t fLineCount = 0;
};

}  // namespace qntools

#endif
