#ifndef QNTOOLS_LINEREADER_HH
#define QNTOOLS_LINEREADER_HH

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace qntools {

// Reads a stream line by line through a buffer of its own, keeping at most
// one line of a bounded length: memory stays of the order of that bound,
// however long the stream or its lines. The stream is read through its
// buffer: its state and exception mask are left alone, and an exception
// from the buffer is a read error.
class LineReader {
 public:
  // kUnended: the last line of the stream, which has no line end.
  enum class Status { kLine, kEnd, kUnended, kTooLong, kReadError };

  LineReader(std::istream& in, std::size_t maxLength);

  // The next line without its line end ("\n" or "\r\n"). The view stays
  // valid until the next call. After anything but kLine, every later call
  // gives kEnd.
  Status Next(std::string_view& line);
  // The number of the line last given, from 1.
  std::size_t LineNumber() const { return fLineNumber; }

 private:
  // Reads more of the stream into the buffer; false at its end or on a
  // read error (fReadError tells).
  bool Refill();

  std::istream& fIn;
  std::size_t fMaxLength;
  std::vector<char> fBuffer;
  std::size_t fBegin = 0;
  std::size_t fEnd = 0;
  // A line that spans refills.
  std::string fLine;
  std::size_t fLineNumber = 0;
  bool fDone = false;
  bool fReadError = false;
};

}  // namespace qntools

#endif
