/*
 * Reads the cell lines of a biasing file into staged cells and reports at most one fault per file.
 * Start checks the header; the caller then repeats NextCell, taking values off the returned rest
 * of the line, until it gets null, and calls Finish for the verdict. Cells go to fCells and their
 * values to fValues, joined by index ranges. Faults met in between are kept in fFaultLine and
 * fFault rather than reported at once, because Finish may find a repeated cell on an earlier line.
 */
#include "CellFileReader.hh"

#include <algorithm>
#include <functional>
#include <istream>
#include <utility>

#include "BiasingFileText.hh"
#include "QnException.hh"
#include "QnVPhysicalVolume.hh"

namespace qntools {

namespace {

// Orders by volume address, through std::less because a plain < on unrelated pointers has no
// guaranteed order. The line breaks ties, so that among equal cells the one given first in the
// file comes first, which Finish relies on.
bool Before(const CellFileReader::Cell& a, const CellFileReader::Cell& b) {
  if (a.volume != b.volume) {
    return std::less<const QnVPhysicalVolume*>()(a.volume, b.volume);
  }
  if (a.replica != b.replica) return a.replica < b.replica;
  return a.line < b.line;
}

bool SameCell(const CellFileReader::Cell& a, const CellFileReader::Cell& b) {
  return a.volume == b.volume && a.replica == b.replica;
}

}  // namespace

CellFileReader::CellFileReader(std::istream& in, const QnVPhysicalVolume& world,
                               const char* function)
    : fIn(in), fFunction(function), fNames(world), fLines(in, kMaxLineLength) {}

// Returns false in each case, so that a caller can report and fail in one statement.
bool CellFileReader::Refuse(std::string_view fault) const {
  std::string message(fFunction);
  message += " - ";
  message += fault;
  message += '.';
  QnException("QnBiasingFile::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
  return false;
}

bool CellFileReader::Start(bool storeEmpty, std::string_view format) {
  if (!storeEmpty) return Refuse("The store is not empty");
  if (fIn.fail()) return Refuse("The stream cannot be read");
  std::string expected = "; expected \"";
  expected += format;
  expected += ' ';
  expected += kVersion;
  expected += '"';
  std::string_view line;
  switch (fLines.Next(line)) {
    case LineReader::Status::kEnd:
      Report(1, "no header" + expected);
      return false;
    case LineReader::Status::kTooLong:
      Report(1, "longer than " + std::to_string(kMaxLineLength) + " bytes");
      return false;
    case LineReader::Status::kReadError:
      Report(1, "read error");
      return false;
    case LineReader::Status::kLine:
      break;
  }
  const std::string_view word = TakeField(line);
  std::string fault;
  if (word.empty()) {
    fault = "no header" + expected;
  } else if (word != format) {
    fault = "unknown format ";
    AppendShown(fault, word);
    fault += expected;
  } else if (const std::string_view version = TakeField(line);
             version.empty()) {
    fault = "missing version" + expected;
  } else if (version != kVersion) {
    fault = "unsupported version ";
    AppendShown(fault, version);
    fault += expected;
  } else if (!AtLineEnd(line)) {
    fault = "unexpected ";
    AppendShown(fault, TakeField(line));
    fault += " after the version";
  }
  if (fault.empty()) return true;
  Report(1, fault);
  return false;
}

std::string_view* CellFileReader::NextCell() {
  // The values of the previous cell were staged since the last call, so its range can be closed
  // now. If the first cell got three values its range is [0, 3), and the next cell begins at 3.
  if (!fCells.empty()) fCells.back().end = fValues.size();
  if (fFaultLine != 0) return nullptr;
  std::string_view line;
  do {
    switch (fLines.Next(line)) {
      case LineReader::Status::kEnd:
        return nullptr;
      case LineReader::Status::kTooLong:
        Fault("longer than " + std::to_string(kMaxLineLength) + " bytes");
        return nullptr;
      case LineReader::Status::kReadError:
        Fault("read error");
        return nullptr;
      case LineReader::Status::kLine:
        break;
    }
    // The test below moves fRest past leading blanks; lines with nothing but blanks or a comment
    // are passed over.
    fRest = line;
  } while (AtLineEnd(fRest));

  std::string_view name;
  std::string fault;
  if (!TakeName(fRest, fScratch, name, fault)) {
    Fault(std::move(fault));
    return nullptr;
  }
  const QnVPhysicalVolume* volume = Resolve(name);
  // Resolve has already recorded the fault.
  if (volume == nullptr) return nullptr;
  const std::string_view text = TakeField(fRest);
  int replica = 0;
  if (text.empty()) {
    Fault("missing replica number");
    return nullptr;
  }
  switch (ParseReplica(text, replica)) {
    case Parsed::kOk:
      break;
    case Parsed::kMalformed:
      fault = "malformed replica number ";
      AppendShown(fault, text);
      Fault(std::move(fault));
      return nullptr;
    case Parsed::kOutOfRange:
      fault = "replica number ";
      AppendShown(fault, text);
      fault += " out of range";
      Fault(std::move(fault));
      return nullptr;
  }
  // The range starts out empty and gets its end from the next NextCell or from Finish. A line with
  // a bad name or replica number stages no cell, but one with a bad value does.
  fCells.push_back(
      {volume, replica, fLines.LineNumber(), fValues.size(), fValues.size()});
  return &fRest;
}

void CellFileReader::Fault(std::string fault) {
  // The first fault wins; a fault line of 0 means that there is none.
  if (fFaultLine != 0) return;
  fFaultLine = fLines.LineNumber();
  fFault = std::move(fault);
}

bool CellFileReader::Number(std::string_view text, std::string_view what,
                            double& value) {
  std::string fault;
  if (text.empty()) {
    fault = "missing ";
    fault += what;
  } else {
    switch (ParseNumber(text, value)) {
      case Parsed::kOk:
        return true;
      case Parsed::kMalformed:
        fault = "malformed ";
        fault += what;
        fault += ' ';
        AppendShown(fault, text);
        break;
      case Parsed::kOutOfRange:
        fault = what;
        fault += ' ';
        AppendShown(fault, text);
        fault += " out of range";
        break;
    }
  }
  Fault(std::move(fault));
  return false;
}

// For a value that parsed but that the caller does not accept; the text is shown as the file gives
// it.
void CellFileReader::ValueFault(std::string_view what, std::string_view text,
                                std::string_view fault) {
  std::string message(what);
  message += ' ';
  AppendShown(message, text);
  message += ' ';
  message += fault;
  Fault(std::move(message));
}

bool CellFileReader::Finish() {
  if (!fCells.empty()) fCells.back().end = fValues.size();
  if (!std::is_sorted(fCells.begin(), fCells.end(), Before)) {
    std::sort(fCells.begin(), fCells.end(), Before);
  }
  // The cells staged all come from lines up to the fault's, and a repeat
  // on the fault's own line is the fault that comes first on it.
  const Cell* repeat = nullptr;
  const Cell* original = nullptr;
  for (std::size_t i = 1; i < fCells.size(); ++i) {
    if (!SameCell(fCells[i - 1], fCells[i])) continue;
    if (repeat == nullptr || fCells[i].line < repeat->line) {
      repeat = &fCells[i];
      original = &fCells[i - 1];
      // The test against data() must come first, since original[-1] would otherwise read before
      // the array.
      while (original != fCells.data() && SameCell(original[-1], *original)) {
        --original;
      }
    }
  }
  if (repeat != nullptr) {
    std::string fault = "cell ";
    AppendShown(fault, repeat->volume->GetName());
    fault += ' ';
    AppendReplica(fault, repeat->replica);
    fault += " given twice, first on line " + std::to_string(original->line);
    Report(repeat->line, fault);
    return false;
  }
  if (fFaultLine != 0) {
    Report(fFaultLine, fFault);
    return false;
  }
  // On success the cells are sorted and free of repeats, while the values keep the order of the
  // file, so they must be reached through the range of their cell.
  return true;
}

void CellFileReader::Report(std::size_t line, const std::string& fault) const {
  Refuse("Line " + std::to_string(line) + ": " + fault);
}

const QnVPhysicalVolume* CellFileReader::Resolve(std::string_view name) {
  // Spares the search when lines of one volume follow each other. The null test is needed because
  // fLastName starts empty and a quoted name can be empty too.
  if (fLastVolume != nullptr && name == fLastName) return fLastVolume;
  bool ambiguous = false;
  const QnVPhysicalVolume* volume = fNames.Find(name, ambiguous);
  if (volume == nullptr) {
    std::string fault =
        ambiguous ? "more than one volume named " : "no volume named ";
    AppendShown(fault, name);
    fault += " in the store's world";
    Fault(std::move(fault));
    return nullptr;
  }
  // A copy, since the name may be a view of fScratch or of the current line.
  fLastName.assign(name.data(), name.size());
  fLastVolume = volume;
  return volume;
}

}  // namespace qntools
