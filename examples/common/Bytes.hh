#ifndef QNEXAMPLE_BYTES_HH
#define QNEXAMPLE_BYTES_HH

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace qnexample {

// Numbers as their bytes, to move sums between the ranks of one run (the
// same program on the same kind of machine): every double arrives bit for
// bit.
class ByteWriter {
 public:
  template <class T>
  void Put(T value) {
    static_assert(std::is_arithmetic_v<T>, "numbers only");
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    fBytes.append(bytes, sizeof(T));
  }
  void PutBytes(const std::string& bytes) {
    Put(static_cast<std::uint64_t>(bytes.size()));
    fBytes += bytes;
  }
  const std::string& Bytes() const { return fBytes; }

 private:
  std::string fBytes;
};

// Reads what a ByteWriter wrote, in the same order; a read past the end
// throws std::runtime_error.
class ByteReader {
 public:
  explicit ByteReader(const std::string& bytes) : fBytes(bytes) {}

  template <class T>
  T Get() {
    static_assert(std::is_arithmetic_v<T>, "numbers only");
    Need(sizeof(T));
    T value;
    std::memcpy(&value, fBytes.data() + fAt, sizeof(T));
    fAt += sizeof(T);
    return value;
  }
  std::string GetBytes() {
    const auto size = Get<std::uint64_t>();
    Need(size);
    std::string bytes = fBytes.substr(fAt, size);
    fAt += size;
    return bytes;
  }
  bool AtEnd() const { return fAt == fBytes.size(); }

 private:
  void Need(std::uint64_t size) const {
    if (size > fBytes.size() - fAt) {
      throw std::runtime_error("the sums of a rank end early");
    }
  }

  const std::string& fBytes;
  std::size_t fAt = 0;
};

}  // namespace qnexample

#endif
