#ifndef QNBIASINGFILE_HH
#define QNBIASINGFILE_HH

/// \file
/// Importances and weight windows in text files: the writers and the
/// all-or-nothing readers.

#include <iosfwd>

class QnIStore;
class QnWeightWindowStore;

// Importances and weight windows as text: a header line, then one line per
// cell naming its volume and replica number, then a closing line that counts
// the cells (docs/biasing-files.md gives the format). Faults are reported
// through QnException with origin "QnBiasingFile::Error()", code
// "GeomBias0002" and severity QnFatalError.

/// Writes every cell of the store with its importance, in the store's order:
/// the same store always gives the same bytes. A store that would not read
/// back as it is (an importance that is not a finite number of zero or more,
/// a volume that its name does not find in the store's world) is reported
/// once, nothing is written and the stream's failbit is set, even when the
/// report throws; a stream whose exception mask holds failbit throws
/// std::ios_base::failure after the report.
void QnWriteImportances(std::ostream& out, const QnIStore& store);

/// Writes every cell of the store with its bands, in the store's order, each
/// cell with bands of its own. Refuses, as QnWriteImportances does, a store
/// with an upper bound that is neither finite nor +inf or a lower weight
/// that is not a finite number of zero or more.
void QnWriteWeightWindows(std::ostream& out, const QnWeightWindowStore& store);

/// Reads a file of importances to the end of the stream into an empty store,
/// looking its volume names up in the store's world. All or nothing: on the
/// first fault, one report naming the line and the fault, nothing
/// registered, false returned. A file cut short (without its closing line,
/// or with a last line that has no line end) is refused. The stream is read
/// through its buffer, whatever its exception mask, which is left as it
/// was; its state is left alone too, but for a read error, which sets
/// badbit (after the report, when the mask then asks for an exception).
bool QnReadImportances(std::istream& in, QnIStore& store);

/// Reads a file of weight windows as QnReadImportances does; each cell is
/// registered with bands of its own, and the store's general bounds are left
/// as they are.
bool QnReadWeightWindows(std::istream& in, QnWeightWindowStore& store);

#endif
