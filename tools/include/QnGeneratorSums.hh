#ifndef QNGENERATORSUMS_HH
#define QNGENERATORSUMS_HH

/// \file
/// A generator's sums in a text file, to be merged into another generator:
/// the writer and the all-or-nothing reader.

#include <iosfwd>

class QnImportanceGenerator;

// The sums as text: a header line, the number of histories, the bands by
// their upper bounds, then one line per region entered (cell by volume name
// and replica number, band by upper bound) and one per pair of regions
// entered one from the other; every double round-trips bit for bit
// (docs/biasing-files.md gives the format). Faults are reported through
// QnException with origin "QnGeneratorSums::Error()", code "GeomBias0002"
// and severity QnFatalError.

/// Writes the sums of the generator's ended histories: its regions in the
/// order their cells were first entered, then its pairs. A generator with a
/// cell whose volume its name does not find in the generator's world (it
/// would not read back) is reported once, nothing is written and the
/// stream's failbit is set.
void QnWriteGeneratorSums(std::ostream& out, const QnImportanceGenerator& g);

/// Adds the sums of a file to the generator, as QnImportanceGenerator::Merge
/// adds another generator's. All or nothing: every line is checked first,
/// the bands against the generator's and the names against its world; at
/// the first fault, one report naming the line and the fault, nothing
/// added, and false returned.
bool QnReadGeneratorSums(std::istream& in, QnImportanceGenerator& g);

#endif
