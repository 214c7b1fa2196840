#include "QnWeightAudit.hh"

#include <cmath>
#include <limits>
#include <ostream>

#include "QnException.hh"

namespace {

// The largest |d| / |weightIn| that a decision's rounding leaves: 2^-40 is a
// few thousand roundings of a double, and far below any loss that shows.
constexpr double kRounding = 0x1p-40;

}  // namespace

void QnWeightAudit::Record(double weightIn, const QnNsplit_Weight& decision) {
  const double out = decision.fN * decision.fW;
  const double raw = out - weightIn;
  // Not finite whenever weightIn, w or n * w is not (0 * inf is NaN), and
  // when the difference overflows.
  if (decision.fN < 0 || !std::isfinite(raw)) return RejectRecord();
  const double d =
      std::fabs(raw) <= kRounding * std::fabs(weightIn) ? 0.0 : raw;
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
  if (!std::isfinite(fSum) || !std::isfinite(sigma)) return 0.0;
  if (sigma > 0.0) return fSum / sigma;
  if (fSum == 0.0) return 0.0;
  return std::copysign(std::numeric_limits<double>::infinity(), fSum);
}

// Out of line and cold: Record's own path stays free of the report.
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
