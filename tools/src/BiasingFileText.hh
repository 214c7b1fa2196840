#ifndef QNTOOLS_BIASINGFILETEXT_HH
#define QNTOOLS_BIASINGFILETEXT_HH

// The line grammar of a biasing file: its headers, and the encoding and
// decoding of its names, numbers and fields. Fields are separated by spaces
// and tabs; a '#' outside a quoted name starts a comment that runs to the
// end of the line.

#include <cstddef>
#include <string>
#include <string_view>

namespace qntools {

// The longest line a reader takes, without its line end.
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;
// The most bytes that AppendNumber and AppendReplica write.
constexpr std::size_t kMaxNumberLength = 24;
constexpr std::size_t kMaxReplicaLength = 11;

// The first word of each kind of file, and the version that follows it.
constexpr std::string_view kImportancesFormat = "qngeombias-importances";
constexpr std::string_view kWeightWindowsFormat = "qngeombias-weight-windows";
constexpr std::string_view kVersion = "2";
// What a file of that first word holds, "importances" or "weight windows";
// empty for a word of no kind of file.
std::string_view KindOfFormat(std::string_view word);
// The first word of the closing line, which gives the count of cell lines
// before it; a volume of this name is written quoted.
constexpr std::string_view kEndWord = "end";

// ---------------------------------------------------------------------------
// Encoding.

// Appends the name bare when it is a non-empty run of printable ASCII other
// than the space, `"`, `\` and `#`, and not kEndWord; quoted as AppendQuoted
// does otherwise.
void AppendName(std::string& out, std::string_view name);
// Appends the text between double quotes, with `"` and `\` escaped by a
// backslash and every byte outside printable ASCII written as \xhh.
void AppendQuoted(std::string& out, std::string_view text);
// As AppendQuoted, but of text longer than kShownLength bytes only the
// first kShownLength, followed by "..." inside the quotes: for quoting input
// and names in reports.
constexpr std::size_t kShownLength = 40;
void AppendShown(std::string& out, std::string_view text);

// Appends the shortest text that reads back as the same double; infinities
// as "inf" and "-inf".
void AppendNumber(std::string& out, double value);
void AppendReplica(std::string& out, int replica);
void AppendCount(std::string& out, std::size_t count);

// ---------------------------------------------------------------------------
// Decoding. A line is read front to back from `rest`, a view of what is
// left of it, which each call below moves past what it takes.

enum class Parsed { kOk, kMalformed, kOutOfRange };
// Reads the whole text as a double (as std::from_chars does, so "inf" and
// "nan" too), as a decimal int, or as a decimal count without a sign. Out of
// range: a double whose magnitude rounds to zero or to infinity, an int or a
// count that does not fit.
Parsed ParseNumber(std::string_view text, double& value);
Parsed ParseReplica(std::string_view text, int& replica);
Parsed ParseCount(std::string_view text, std::size_t& count);
// The fault of a field `text` that did not parse as `what`: "malformed
// <what> <text>" or "<what> <text> out of range", the text as AppendShown
// shows it; empty when it parsed.
std::string ParseFault(Parsed parsed, std::string_view what,
                       std::string_view text);

// Whether a field ends before this byte.
constexpr bool EndsField(char c) { return c == ' ' || c == '\t' || c == '#'; }
// Skips blanks; true when nothing but a comment is left.
bool AtLineEnd(std::string_view& rest);
// The next field: the bytes up to a blank, a '#' or the end; empty at the
// end.
std::string_view TakeField(std::string_view& rest);
// The next field as a volume name, bare or quoted, decoded: a view of the
// line or of `scratch`. False, with what is wrong in `fault`, when it is not
// a well-formed name.
bool TakeName(std::string_view& rest, std::string& scratch,
              std::string_view& name, std::string& fault);

}  // namespace qntools

#endif
