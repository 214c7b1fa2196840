/*
 * Lays out report text by screen columns rather than bytes, so that UTF-8 text lines up.
 */
#include "Text.hh"

#include <algorithm>

namespace qnexample {

std::size_t Columns(const std::string& text) {
  // Continuation bytes have the form 10xxxxxx, which the mask turns into 0x80: a sigma, bytes CF
  // 83, counts once.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(),
      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, std::size_t width, bool left) {
  const std::size_t used = Columns(text);
  // Compared before subtracting, since the unsigned difference would wrap round for text wider
  // than `width`.
  const std::string blanks(used < width ? width - used : 0, ' ');
  return left ? text + blanks : blanks + text;
}

std::string Wrapped(const std::string& text, const std::string& first,
                    const std::string& rest, std::size_t width) {
  std::string result;
  std::string line = first;
  bool empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    at = end;
    // The 1 is the blank before the word. A line still empty takes any word, so a long one never
    // leaves a bare prefix line before it.
    if (!empty && Columns(line) + 1 + Columns(word) > width) {
      result += line + '\n';
      line = rest;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  // Text of blanks alone still gives one line, `first`.
  return result + line + '\n';
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace qnexample
