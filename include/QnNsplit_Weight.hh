#ifndef QNNSPLIT_WEIGHT_HH
#define QNNSPLIT_WEIGHT_HH

/// \file
/// The answer of a biasing decision, with its printer.

#include <iosfwd>

/// The answer of a biasing decision: fN particles go on, each of weight fW.
/// A killed particle is {0, 0.0}.
struct QnNsplit_Weight {
  int fN = 0;       ///< particles that go on: 0 kills, 1 passes, more splits
  double fW = 0.0;  ///< the weight of each
};

/// Writes "nw.fN = <fN>, nw.fW = <fW>" in the stream's current formatting,
/// with no line end.
std::ostream& operator<<(std::ostream& out, const QnNsplit_Weight& nw);

#endif
