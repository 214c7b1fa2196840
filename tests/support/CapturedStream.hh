#ifndef QNTEST_CAPTUREDSTREAM_HH
#define QNTEST_CAPTUREDSTREAM_HH

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace qntest {

// A string buffer that remembers how much text it held at each flush.
class FlushRecordingBuffer : public std::stringbuf {
 public:
  const std::vector<std::size_t>& Flushes() const { return fFlushes; }

 protected:
  int sync() override {
    fFlushes.push_back(str().size());
    return 0;
  }

 private:
  std::vector<std::size_t> fFlushes;
};

// Redirects a stream into a buffer of its own for its lifetime.
class CapturedStream {
 public:
  explicit CapturedStream(std::ostream& stream)
      : fStream(stream), fPrevious(stream.rdbuf(&fBuffer)) {}
  ~CapturedStream() { fStream.rdbuf(fPrevious); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::string Text() const { return fBuffer.str(); }
  // The length of the text at each flush, in order.
  const std::vector<std::size_t>& Flushes() const { return fBuffer.Flushes(); }

 private:
  std::ostream& fStream;
  FlushRecordingBuffer fBuffer;
  std::streambuf* fPrevious;
};

}  // namespace qntest

#endif
