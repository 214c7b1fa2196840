/*
 * Reads a biasing file cell by cell, from its header to its closing line, and reports the first
 * fault it meets. After Start succeeds, the caller repeats NextCell, reading values off the rest
 * of the line it returns, until it gives null; Finish then checks what follows the closing line,
 * reports or sorts. Faults are recorded with their line and stop the reading, so the report is
 * left to Finish, which Start also uses for header faults. Repeated cells are caught on their own
 * line by Repeated, which builds a hash index once cells arrive out of order.
 */
#include "CellLineReader.hh"

#include <algorithm>
#include <functional>
#include <istream>
#include <utility>

#include "BiasingFileText.hh"
#include "QnException.hh"
#include "QnVPhysicalVolume.hh"
#include "StreamState.hh"

namespace qntools {

namespace {

// The stores' order: by volume address, then by replica number.
bool Before(const CellLineReader::Cell& a, const CellLineReader::Cell& b) {
  // std::less orders pointers to unrelated objects, which a plain < does not guarantee.
  if (a.volume != b.volume) {
    return std::less<const QnVPhysicalVolume*>()(a.volume, b.volume);
  }
  return a.replica < b.replica;
}

// "1 cell", "6 cells".
std::string CountOfCells(std::size_t count) {
  std::string text;
  AppendCount(text, count);
  text += count == 1 ? " cell" : " cells";
  return text;
}

}  // namespace

std::size_t CellLineReader::KeyHash::operator()(const Key& key) const {
  const std::size_t volume = std::hash<const void*>()(key.volume);
  const std::size_t replica = std::hash<int>()(key.replica);
  // Mixes shifted copies of the volume's hash into the replica's, so that swapping the two hashes
  // does not in general give the same result, as a plain xor would.
  return volume ^
         (replica + 0x9e3779b97f4a7c15u + (volume << 6) + (volume >> 2));
}

CellLineReader::CellLineReader(std::istream& in, const QnVPhysicalVolume& world,
                               const char* function)
    : fIn(in), fFunction(function), fNames(world), fLines(in, kMaxLineLength) {}

bool CellLineReader::Refuse(std::string_view fault) const {
  std::string message(fFunction);
  message += " - ";
  message += fault;
  message += '.';
  QnException("QnBiasingFile::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
  return false;
}

bool CellLineReader::Start(bool storeEmpty, std::string_view format) {
  if (!storeEmpty) return Refuse("The store is not empty");
  if (fIn.fail()) return Refuse("The stream cannot be read");
  std::string expected = "; expected \"";
  expected += format;
  expected += ' ';
  expected += kVersion;
  expected += '"';
  std::string_view line;
  std::string fault;
  switch (fLines.Next(line)) {
    case LineReader::Status::kEnd:
      fault = "no header" + expected;
      break;
    case LineReader::Status::kUnended:
      fault = "no line end; the file is truncated";
      break;
    case LineReader::Status::kTooLong:
      fault = "longer than " + std::to_string(kMaxLineLength) + " bytes";
      break;
    case LineReader::Status::kReadError:
      // Makes Finish set the stream's badbit along with its report.
      fReadError = true;
      fault = "read error";
      break;
    case LineReader::Status::kLine:
      break;
  }
  if (fault.empty()) {
    const std::string_view word = TakeField(line);
    if (word.empty()) {
      fault = "no header" + expected;
    } else if (word != format) {
      // A file of the other kind is named as such, so that a weight window file given for
      // importances is not called an unknown format.
      const std::string_view kind = KindOfFormat(word);
      if (kind.empty()) {
        fault = "unknown format ";
        AppendShown(fault, word);
      } else {
        fault = "a file of ";
        fault += kind;
      }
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
  }
  if (fault.empty()) return true;
  fFaultLine = 1;
  fFault = std::move(fault);
  return Finish();
}

// Moves fRest to the next line that holds more than blanks or a comment. False means the end of
// the file or a recorded fault; reaching the end is itself a fault unless the closing line has
// been read.
bool CellLineReader::NextLine(bool closed) {
  for (;;) {
    std::string_view line;
    switch (fLines.Next(line)) {
      case LineReader::Status::kEnd:
        if (!closed) {
          std::string fault = "no closing line; expected \"";
          fault += kEndWord;
          fault += ' ';
          AppendCount(fault, fCells.size());
          fault += '"';
          // The closing line is missing after the last line read, hence the + 1. After six cells
          // the fault asks for "end 6".
          fFaultLine = fLines.LineNumber() + 1;
          fFault = std::move(fault);
        }
        return false;
      case LineReader::Status::kUnended:
        Fault("no line end; the file is truncated");
        return false;
      case LineReader::Status::kTooLong:
        Fault("longer than " + std::to_string(kMaxLineLength) + " bytes");
        return false;
      case LineReader::Status::kReadError:
        fReadError = true;
        Fault("read error");
        return false;
      case LineReader::Status::kLine:
        break;
    }
    fRest = line;
    if (!AtLineEnd(fRest)) return true;
  }
}

std::string_view* CellLineReader::NextCell() {
  // fStaged counts the values staged so far, so this ends the range of the cell returned last.
  if (!fCells.empty()) fCells.back().end = fStaged;
  // The order matters: after a fault or the closing line no further line is read.
  if (fFaultLine != 0 || fClosed || !NextLine(false)) return nullptr;
  // Looks at a copy, because TakeField moves its argument and an ordinary line must still be read
  // from its name. A volume of that name is quoted, and its field, quotes included, differs from
  // kEndWord.
  if (std::string_view rest = fRest; TakeField(rest) == kEndWord) {
    fRest = rest;
    Close();
    return nullptr;
  }

  std::string_view name;
  std::string fault;
  if (!TakeName(fRest, fScratch, name, fault)) {
    Fault(std::move(fault));
    return nullptr;
  }
  const QnVPhysicalVolume* volume = Resolve(name);
  if (volume == nullptr) return nullptr;
  const std::string_view text = TakeField(fRest);
  int replica = 0;
  if (text.empty()) {
    Fault("missing replica number");
    return nullptr;
  }
  fault = ParseFault(ParseReplica(text, replica), "replica number", text);
  if (!fault.empty()) {
    Fault(std::move(fault));
    return nullptr;
  }
  std::size_t first = 0;
  // Checked before the cell is staged, so fCells holds no cell twice, and before its values are
  // read, so a repeat is the fault reported for the line.
  if (Repeated({volume, replica}, first)) {
    fault = "cell ";
    AppendShown(fault, volume->GetName());
    fault += ' ';
    AppendReplica(fault, replica);
    fault += " given twice, first on line " + std::to_string(first);
    Fault(std::move(fault));
    return nullptr;
  }
  fCells.push_back({volume, replica, fLines.LineNumber(), fStaged, fStaged});
  return &fRest;
}

// As long as cells come in strictly ascending order, comparing with the last one proves a cell new
// and no index is needed. The first cell that breaks the order, or equals the last, has the index
// built from the cells so far. With replicas 0, 1, 2 and then 1 of one volume, the second 1 finds
// position 1 and gives the line of that cell.
bool CellLineReader::Repeated(const Key& key, std::size_t& line) {
  const Cell cell{key.volume, key.replica, 0, 0, 0};
  if (fIndex.empty()) {
    if (fCells.empty() || Before(fCells.back(), cell)) return false;
    // The first cell out of the stores' order.
    fIndex.reserve(2 * fCells.size());
    for (std::size_t i = 0; i < fCells.size(); ++i) {
      fIndex.emplace(Key{fCells[i].volume, fCells[i].replica}, i);
    }
  }
  // Maps the key to the position that NextCell's push_back fills next, so a new cell must be
  // staged right after this call.
  const auto inserted = fIndex.emplace(key, fCells.size());
  if (inserted.second) return false;
  line = fCells[inserted.first->second].line;
  return true;
}

void CellLineReader::Close() {
  // Set even if the count turns out wrong, so that NextCell reads no further.
  fClosed = true;
  const std::string_view text = TakeField(fRest);
  std::size_t count = 0;
  std::string fault;
  if (text.empty()) {
    fault = "missing cell count";
  } else {
    fault = ParseFault(ParseCount(text, count), "cell count", text);
  }
  if (fault.empty() && !AtLineEnd(fRest)) {
    fault = "unexpected ";
    AppendShown(fault, TakeField(fRest));
    fault += " after the cell count";
  }
  // With six cells staged, "end 5" gives: cell count "5", but the file has 6 cells.
  if (fault.empty() && count != fCells.size()) {
    fault = "cell count ";
    AppendShown(fault, text);
    fault += ", but the file has " + CountOfCells(fCells.size());
  }
  if (!fault.empty()) Fault(std::move(fault));
}

void CellLineReader::Fault(std::string fault) {
  // Later faults are dropped, so the one reported is the first met.
  if (fFaultLine != 0) return;
  fFaultLine = fLines.LineNumber();
  fFault = std::move(fault);
}

bool CellLineReader::Number(std::string_view text, std::string_view what,
                            double& value) {
  std::string fault;
  if (text.empty()) {
    fault = "missing ";
    fault += what;
  } else {
    fault = ParseFault(ParseNumber(text, value), what, text);
    // True leaves the parsed value in place; otherwise the fault is recorded and the caller should
    // stop using the value.
    if (fault.empty()) return true;
  }
  Fault(std::move(fault));
  return false;
}

void CellLineReader::ValueFault(std::string_view what, std::string_view text,
                                std::string_view fault) {
  std::string message(what);
  message += ' ';
  AppendShown(message, text);
  message += ' ';
  message += fault;
  Fault(std::move(message));
}

bool CellLineReader::Finish() {
  if (!fCells.empty()) fCells.back().end = fStaged;
  // Blank lines and comments may follow the closing line, but nothing else. NextLine can also
  // return false after recording a fault of its own, such as a read error, which the next test
  // picks up.
  if (fFaultLine == 0 && fClosed && NextLine(true)) {
    std::string fault = "unexpected ";
    AppendShown(fault, TakeField(fRest));
    fault += " after the closing line";
    Fault(std::move(fault));
  }
  if (fFaultLine != 0) {
    // A read error leaves the stream bad, as a read of its own would.
    const auto report = [this] { Report(fFaultLine, fFault); };
    if (fReadError) {
      SetStateAndReport(fIn, std::ios::badbit, report);
    } else {
      report();
    }
    return false;
  }
  // The index is filled exactly when some cell came out of order, so otherwise the cells are
  // already sorted. It goes before the sort, which would make its positions wrong.
  if (!fIndex.empty()) {
    fIndex = {};
    std::sort(fCells.begin(), fCells.end(), Before);
  }
  return true;
}

void CellLineReader::Report(std::size_t line, const std::string& fault) const {
  Refuse("Line " + std::to_string(line) + ": " + fault);
}

const QnVPhysicalVolume* CellLineReader::Resolve(std::string_view name) {
  // Lines of one volume in a row need one search. The null test keeps an empty quoted name from
  // matching fLastName before a volume has been found.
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
  fLastName.assign(name.data(), name.size());
  fLastVolume = volume;
  return volume;
}

}  // namespace qntools
