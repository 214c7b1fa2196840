#include "QnWeightAudit.hh"

#include <cmath>
#include <limits>
#include <ostream>

#include "QnException.hh"

double QnWeightAudit::GetZScore() const {
  if (fDecisions < 2) return 0.0;
  const double n = static_cast<double>(fDecisions);
  const double shiftedSum = fSum - n * fShift;
  const double squares = fShiftedSquares - shiftedSum * shiftedSum / n;
  const double variance = squares > 0.0 ? squares / (n - 1.0) : 0.0;
  // The standard deviation of a sum of n values of that variance.
  const double sigma = std::sqrt(n * variance);
  if (!std::isfinite(fSum) || !std::isfinite(sigma)) return 0.0;
  if (std::fabs(fSum) <= kRounding * std::fabs(fWeightIn)) return 0.0;
  if (sigma > 0.0) return fSum / sigma;
  return std::copysign(std::numeric_limits<double>::infinity(), fSum);
}

QnWeightAudit QnWeightAudit::FromSums(const Sums& sums) {
  QnWeightAudit audit;
  audit.fDecisions = sums.decisions;
  audit.fShift = sums.shift;
  audit.fWeightIn = sums.weightIn;
  audit.fWeightOut = sums.weightOut;
  audit.fSum = sums.sum;
  audit.fShiftedSquares = sums.shiftedSquares;
  return audit;
}

void QnWeightAudit::Merge(const QnWeightAudit& other) {
  if (other.fDecisions == 0) return;
  if (fDecisions == 0) {
    *this = other;
    return;
  }
  // The other's squares about this one's shift: with t = other's shift - ours,
  // the sum of (d - ours)^2 = its squares + 2 t sum(d - its) + n t^2.
  const double n = static_cast<double>(other.fDecisions);
  const double t = other.fShift - fShift;
  const double shiftedSum = other.fSum - n * other.fShift;
  fShiftedSquares += other.fShiftedSquares + 2.0 * t * shiftedSum + n * t * t;
  fDecisions += other.fDecisions;
  fWeightIn += other.fWeightIn;
  fWeightOut += other.fWeightOut;
  fSum += other.fSum;
}

// Out of line and cold: Record's inline path stays free of the report.
[[gnu::cold, gnu::noinline]] void QnWeightAudit::RejectRecord() const {
  Error("Record() - Weights must be finite numbers and counts 0 or more.");
}

void QnWeightAudit::Error(const QnString& message) const {
  QnException("QnWeightAudit::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}

std::ostream& operator<<(std::ostream& out, const QnWeightAudit& audit) {
  return out << "decisions " << audit.GetDecisions() << ", weight in "
             << audit.GetWeightIn() << ", weight out " << audit.GetWeightOut()
             << ", z = " << audit.GetZScore() << '\n';
}
