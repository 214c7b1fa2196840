#ifndef QNEXAMPLE_TEXTTABLE_HH
#define QNEXAMPLE_TEXTTABLE_HH

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace qnexample {

// A column of a report's table: right-aligned text `width` columns wide,
// then, where the column is `markable`, a mark column of one character that
// carries a `*` (a value resting on too few scores).
struct Column {
  const char* header;
  std::size_t width;
  bool markable;
};

// One value of a row; `marked` draws the mark, except beside "-".
struct Cell {
  std::string text;
  bool marked = false;
};

// A table's rows: a left-aligned name `nameWidth` columns wide, then each
// cell in its column after one blank; no blanks end a line.
class TextTable {
 public:
  TextTable(std::size_t nameWidth, std::vector<Column> columns);

  // The name column's header and every column's own.
  void WriteHeader(std::ostream& out, const std::string& name) const;
  // One cell per column, in order.
  void WriteRow(std::ostream& out, const std::string& name,
                const std::vector<Cell>& cells) const;

 private:
  std::size_t fNameWidth;
  std::vector<Column> fColumns;
};

}  // namespace qnexample

#endif
