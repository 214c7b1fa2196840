#ifndef QNWEIGHTAUDIT_HH
#define QNWEIGHTAUDIT_HH

/// \file
/// A check that biasing decisions conserve weight in expectation.

#include <cmath>
#include <iosfwd>

#include "QnNsplit_Weight.hh"
#include "QnString.hh"

/// Checks that biasing decisions conserve weight in expectation. Each
/// recorded decision adds d = n * w - weightIn; the z-score of the sum of d
/// stays within a few units for an unbiased game and drifts far out for one
/// that loses or makes weight. One object serves one thread at a time.
///
/// A host wraps every decision it carries out, after any split limit, and
/// prints the audit at the end of the run:
///
///     const QnNsplit_Weight nw = limit.Apply(algorithm.Calculate(...));
///     audit.Record(weight, nw);    // weight: the particle's, before
///     ...
///     Qncout << audit;             // decisions, weight in and out, z
class QnWeightAudit {
 public:
  /// Records one decision {n, w} on a particle that arrived with `weightIn`.
  /// A weight that is not finite, a count below 0, or a d that is not finite
  /// is reported and the decision is left out. No division; allocates
  /// nothing unless it reports. Inline: a host pays a few additions for it,
  /// not a call.
  void Record(double weightIn, const QnNsplit_Weight& decision);

  /// Adds the decisions recorded by `other` (another thread's, or another
  /// batch's), as if they had been recorded here after this one's: to
  /// rounding, the sums and the z-score of all of them. Allocates nothing.
  void Merge(const QnWeightAudit& other);

  /// What an audit holds, whole: to move an audit between processes and
  /// build it again there, bit for bit.
  struct Sums {
    long decisions = 0;           ///< decisions recorded
    double shift = 0.0;           ///< the first d
    double weightIn = 0.0;        ///< sum of the incoming weights
    double weightOut = 0.0;       ///< sum of n * w
    double sum = 0.0;             ///< sum of d
    double shiftedSquares = 0.0;  ///< sum of (d - shift)^2
  };
  /// The audit's sums.
  Sums GetSums() const {
    return {fDecisions, fShift, fWeightIn, fWeightOut, fSum, fShiftedSquares};
  }
  /// The audit whose GetSums() is `sums`.
  static QnWeightAudit FromSums(const Sums& sums);

  /// The number of decisions recorded.
  long GetDecisions() const { return fDecisions; }
  /// The sum of the incoming weights over the decisions.
  double GetWeightIn() const { return fWeightIn; }
  /// The sum of n * w over the decisions.
  double GetWeightOut() const { return fWeightOut; }
  /// The sum of d over its standard deviation estimated from the recorded
  /// values of d; 0 while that is undefined (fewer than two decisions, or
  /// sums beyond the range of a double) and while the sum of d lies within
  /// 2^-40 of the total incoming weight: the rounding of decisions exact but
  /// for it (n * (w / n) is not always w), not a loss. Infinite when d never
  /// varies but its sum is more than that.
  double GetZScore() const;

 private:
  void Error(const QnString& message) const;
  void RejectRecord() const;

  /// The largest |sum of d| / |weight in| that rounding leaves: 2^-40 is a
  /// few thousand roundings of a double, and far below any loss that shows.
  static constexpr double kRounding = 0x1p-40;

  long fDecisions = 0;
  /// The first d: the squares are summed about it, so that the variance
  /// keeps its precision when d is large beside its spread.
  double fShift = 0.0;
  double fWeightIn = 0.0;
  double fWeightOut = 0.0;
  double fSum = 0.0;
  double fShiftedSquares = 0.0;  // of d - fShift
};

/// Writes "decisions <n>, weight in <in>, weight out <out>, z = <z>" and a
/// newline, in the stream's current formatting. Does not flush.
std::ostream& operator<<(std::ostream& out, const QnWeightAudit& audit);

inline void QnWeightAudit::Record(double weightIn,
                                  const QnNsplit_Weight& decision) {
  const double out = decision.fN * decision.fW;
  const double d = out - weightIn;
  // Not finite whenever weightIn, w or n * w is not (0 * inf is NaN), and
  // when the difference overflows.
  if (decision.fN < 0 || !std::isfinite(d)) return RejectRecord();
  if (fDecisions == 0) fShift = d;
  ++fDecisions;
  fWeightIn += weightIn;
  fWeightOut += out;
  fSum += d;
  const double shifted = d - fShift;
  fShiftedSquares += shifted * shifted;
}

#endif
