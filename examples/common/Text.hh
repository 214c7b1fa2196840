#ifndef QNEXAMPLE_TEXT_HH
#define QNEXAMPLE_TEXT_HH

#include <cstddef>
#include <cstdint>
#include <string>

namespace qnexample {

// The lines of a report's text are at most this many columns wide.
inline constexpr std::size_t kReportWidth = 100;
// A table's lines, which hold the CPU and the wall time side by side, at
// most this many.
inline constexpr std::size_t kTableWidth = 110;

// Columns on screen: a UTF-8 continuation byte takes none.
std::size_t Columns(const std::string& text);

// `text` padded with blanks to `width` columns, on the right (`left`) or
// on the left; text as wide or wider is kept whole.
std::string Padded(const std::string& text, std::size_t width, bool left);

// `text` broken at blanks into lines of at most `width` columns, the first
// starting with `first` and the others with `rest`; each line ends in a
// newline. A word longer than a line stands on a line of its own.
std::string Wrapped(const std::string& text, const std::string& first,
                    const std::string& rest, std::size_t width = kReportWidth);

// "1 history", "2 histories".
std::string Count(std::int64_t n, const char* one, const char* many);

// The text with each newline made a blank and the blanks at its end gone.
std::string OneLine(std::string text);

}  // namespace qnexample

#endif
