#include "QnWeightAudit.hh"

#include <cmath>
#include <limits>
#include <ostream>

#include "QnException.hh"

void QnWeightAudit::Record(double weightIn, const QnNsplit_Weight& decision) {
  const double out = decision.fN * decision.fW;
  if (!std::isfinite(weightIn) || !std::isfinite(decision.fW) ||
      decision.fN < 0 || !std::isfinite(out)) {
    Error("Record() - Weights must be finite numbers and counts 0 or more.");
    return;
  }
  const double d = out - weightIn;
  if (fDecisions == 0) fShift = d;
  ++fDecisions;
  fWeightIn += weightIn;
  fWeightOut += out;
  fSum += d;
  const double shifted = d - fShift;
  fShiftedSum += shifted;
  fShiftedSquares += shifted * shifted;
}

double QnWeightAudit::GetZScore() const {
  if (fDecisions < 2) return 0.0;
  const double n = static_cast<double>(fDecisions);
  const double squares = fShiftedSquares - fShiftedSum * fShiftedSum / n;
  const double variance = squares > 0.0 ? squares / (n - 1.0) : 0.0;
  // The standard deviation of a sum of n values of that variance.
  const double sigma = std::sqrt(n * variance);
  if (sigma > 0.0) return fSum / sigma;
  if (fSum == 0.0) return 0.0;
  return std::copysign(std::numeric_limits<double>::infinity(), fSum);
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
