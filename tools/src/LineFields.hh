#ifndef QNTOOLS_LINEFIELDS_HH
#define QNTOOLS_LINEFIELDS_HH

#include <cstddef>
#include <string>
#include <string_view>

namespace qntools {

// The fields of one line of a biasing file, front to back. Fields are
// separated by spaces and tabs; a '#' outside a quoted name starts a comment
// that runs to the end of the line.
class LineFields {
 public:
  explicit LineFields(std::string_view line) : fLine(line) {}

  // True when nothing but blanks and a comment is left.
  bool AtEnd();
  // The next field: the bytes up to a blank, a '#' or the end; empty at the
  // end.
  std::string_view Field();
  // The rest of the line from the next field on; empty at the end and at a
  // comment. Skip moves on by `length` bytes of it.
  std::string_view Rest();
  void Skip(std::size_t length) { fPos += length; }
  // Whether a field ends before this byte.
  static bool EndsField(char c) { return c == ' ' || c == '\t' || c == '#'; }
  // The next field as a volume name, bare or quoted, decoded: a view of the
  // line or of `scratch`. False, with what is wrong in `fault`, when it is
  // not a well-formed name.
  bool Name(std::string& scratch, std::string_view& name, std::string& fault);

 private:
  void SkipBlanks();
  bool Quoted(std::string& scratch, std::string& fault);

  std::string_view fLine;
  std::size_t fPos = 0;
};

}  // namespace qntools

#endif
