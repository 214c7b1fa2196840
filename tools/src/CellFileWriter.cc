/*
 * Formats cells as lines of text and sends them to a stream in large blocks. The caller first
 * passes its cells through Check and Fits, giving up through Refuse, and then calls Begin,
 * StartLine and EndLine for the cells, and End. Both passes share fNamed and fNameText, the
 * encoded name of the volume seen last, which Fits reads without setting it. So Fits must follow a
 * successful Check of a cell of the same volume.
 */
#include "CellFileWriter.hh"

#include <ostream>

#include "BiasingFileText.hh"
#include "QnException.hh"
#include "QnGeometryCell.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "StreamState.hh"

namespace qntools {

namespace {

// The buffer goes out once it holds this much.
constexpr std::size_t kFlushSize = std::size_t{1} << 16;

std::size_t ReplicaLength(int replica) {
  std::string text;
  AppendReplica(text, replica);
  return text.size();
}

}  // namespace

CellFileWriter::CellFileWriter(std::ostream& out,
                               const QnVPhysicalVolume& world,
                               const char* function)
    : fOut(out), fWorld(world), fFunction(function), fNames(world) {}

bool CellFileWriter::Check(const QnGeometryCell& cell) {
  const QnVPhysicalVolume& volume = cell.GetPhysicalVolume();
  if (&volume == fNamed) return true;
  bool ambiguous = false;
  // Comparing addresses catches both an ambiguous name and a name that leads to another volume.
  if (fNames.Find(volume.GetName(), ambiguous) == &volume) {
    // Leaves the encoded name in fNameText for Fits.
    NameText(volume);
    return true;
  }
  const bool inWorld =
      &volume == &fWorld || fWorld.GetLogicalVolume()->IsAncestor(&volume);
  Refuse(cell, inWorld ? "another volume of the store's world has its name"
                       : "its volume is not in the store's world");
  return false;
}

bool CellFileWriter::Fits(const QnGeometryCell& cell,
                          std::size_t valueBytes) const {
  // Checked cells leave the name of their volume in fNameText.
  const std::size_t fixed =
      fNameText.size() + 1 + ReplicaLength(cell.GetReplicaNumber());
  // The first test keeps the subtraction from wrapping around when the name alone is too long.
  return fixed <= kMaxLineLength && valueBytes <= kMaxLineLength - fixed;
}

void CellFileWriter::Refuse(const QnGeometryCell& cell,
                            std::string_view fault) {
  std::string message(fFunction);
  message += " - Cell ";
  AppendShown(message, cell.GetPhysicalVolume().GetName());
  message += ' ';
  AppendReplica(message, cell.GetReplicaNumber());
  message += ": ";
  message += fault;
  message += '.';
  SetStateAndReport(fOut, std::ios::failbit, [&message] {
    QnException("QnBiasingFile::Error()", "GeomBias0002", QnFatalError,
                message.c_str());
  });
}

void CellFileWriter::Begin(std::string_view format, std::string_view columns) {
  // Room for the flush size and a quarter more, 81920 bytes, because EndLine flushes after the
  // line that crosses the limit; longer lines make the buffer grow.
  fBuffer.reserve(kFlushSize + kFlushSize / 4);
  fBuffer += format;
  fBuffer += ' ';
  fBuffer += kVersion;
  fBuffer += "\n# ";
  fBuffer += columns;
  fBuffer += '\n';
}

std::string& CellFileWriter::StartLine(const QnGeometryCell& cell) {
  fBuffer += NameText(cell.GetPhysicalVolume());
  fBuffer += ' ';
  AppendReplica(fBuffer, cell.GetReplicaNumber());
  ++fLineCount;
  return fBuffer;
}

void CellFileWriter::EndLine() {
  fBuffer += '\n';
  if (fBuffer.size() >= kFlushSize) {
    fOut.write(fBuffer.data(), static_cast<std::streamsize>(fBuffer.size()));
    fBuffer.clear();
  }
}

// The count comes from StartLine, so it covers the lines written and not the cells checked.
void CellFileWriter::End() {
  fBuffer += kEndWord;
  fBuffer += ' ';
  AppendCount(fBuffer, fLineCount);
  fBuffer += '\n';
  fOut.write(fBuffer.data(), static_cast<std::streamsize>(fBuffer.size()));
  fBuffer.clear();
}

const std::string& CellFileWriter::NameText(const QnVPhysicalVolume& volume) {
  if (&volume != fNamed) {
    fNameText.clear();
    AppendName(fNameText, volume.GetName());
    fNamed = &volume;
  }
  return fNameText;
}

}  // namespace qntools
