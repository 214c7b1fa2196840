/*
 * Cuts a stream into lines: Next searches fBuffer from fBegin to fEnd for a newline and calls
 * Refill when there is none. A line that ends in the chunk it began in is given in place, without
 * a copy; one that crosses chunks is gathered in fLine. Every outcome but a sound line sets fDone,
 * which makes later calls return at once.
 */
#include "LineReader.hh"

#include <cstring>
#include <exception>
#include <istream>
#include <streambuf>

namespace qntools {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

}  // namespace

LineReader::LineReader(std::istream& in, std::size_t maxLength)
    : fIn(in), fMaxLength(maxLength), fBuffer(kChunk) {}

LineReader::Status LineReader::Next(std::string_view& line) {
  if (fDone) return Status::kEnd;
  fLine.clear();
  for (;;) {
    const char* begin = fBuffer.data() + fBegin;
    const std::size_t available = fEnd - fBegin;
    const auto* newline =
        static_cast<const char*>(std::memchr(begin, '\n', available));
    const std::size_t taken = newline != nullptr
                                  ? static_cast<std::size_t>(newline - begin)
                                  : available;
    // One byte over the bound may still be the '\r' of a line end.
    if (fLine.size() + taken > fMaxLength + 1) {
      ++fLineNumber;
      fDone = true;
      return Status::kTooLong;
    }
    if (newline != nullptr) {
      fBegin += taken + 1;
      ++fLineNumber;
      if (fLine.empty()) {
        line = std::string_view(begin, taken);
      } else {
        fLine.append(begin, taken);
        line = fLine;
      }
      break;
    }
    fLine.append(begin, taken);
    fBegin = fEnd;
    if (!Refill()) {
      fDone = true;
      // The part of a line read before an error is dropped, not given as kUnended, but the line is
      // counted, so LineNumber tells where reading stopped.
      if (fReadError) {
        ++fLineNumber;
        return Status::kReadError;
      }
      if (fLine.empty()) return Status::kEnd;
      ++fLineNumber;
      line = fLine;
      return line.size() > fMaxLength ? Status::kTooLong : Status::kUnended;
    }
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // With a bound of 10, a line of 11 bytes passes the test in the loop; unless its last byte was a
  // '\r', it is refused here.
  if (line.size() > fMaxLength) {
    fDone = true;
    return Status::kTooLong;
  }
  return Status::kLine;
}

bool LineReader::Refill() {
  fBegin = 0;
  fEnd = 0;
  std::streambuf* buffer = fIn.rdbuf();
  if (buffer == nullptr) {
    fReadError = true;
    return false;
  }
  try {
    fEnd = static_cast<std::size_t>(
        buffer->sgetn(fBuffer.data(), static_cast<std::streamsize>(kChunk)));
  } catch (const std::exception&) {
    // What this read had got is lost; what came before it stays read.
    fReadError = true;
    fEnd = 0;
  }
  // A short read is not yet the end; only one that gives no bytes is.
  return fEnd > 0;
}

}  // namespace qntools
