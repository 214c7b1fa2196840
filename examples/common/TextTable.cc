/*
 * Formats a table line by line into a stream; the header goes through the same path as the values,
 * so the two line up.
 */
#include "TextTable.hh"

#include <fmt/format.h>

#include <ostream>
#include <utility>

namespace qnexample {

TextTable::TextTable(std::size_t nameWidth, std::vector<Column> columns)
    : fNameWidth(nameWidth), fColumns(std::move(columns)) {}

void TextTable::WriteHeader(std::ostream& out, const std::string& name) const {
  std::vector<Cell> cells;
  for (const Column& column : fColumns) cells.push_back({column.header});
  WriteRow(out, name, cells);
}

void TextTable::WriteRow(std::ostream& out, const std::string& name,
                         const std::vector<Cell>& cells) const {
  // {fmt} counts a width in code points, so "dev/\u03c3" takes five.
  std::string line = fmt::format(FMT_STRING("{:<{}}"), name, fNameWidth);
  // Stops at the shorter list: cells beyond the columns are dropped, and missing ones leave the
  // row short.
  for (std::size_t i = 0; i < cells.size() && i < fColumns.size(); ++i) {
    const Column& column = fColumns[i];
    const bool marked = cells[i].marked && cells[i].text != "-";
    // An unmarked cell of a markable column still takes a blank for the mark, so that later
    // columns stay in place.
    line += fmt::format(FMT_STRING(" {:>{}}{}"), cells[i].text, column.width,
                        !column.markable ? ""
                        : marked         ? "*"
                                         : " ");
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out << line << '\n';
}

}  // namespace qnexample
