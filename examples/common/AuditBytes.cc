/*
 * Carries an audit's sums through a byte stream that holds no names or types, so the reader must
 * take the same fields in the writer's order.
 */
#include "AuditBytes.hh"

#include "Bytes.hh"

namespace qnexample {

void WriteAuditSums(ByteWriter& out, const QnWeightAudit& audit) {
  const QnWeightAudit::Sums sums = audit.GetSums();
  out.Put(sums.decisions);
  out.Put(sums.shift);
  out.Put(sums.weightIn);
  out.Put(sums.weightOut);
  out.Put(sums.sum);
  out.Put(sums.shiftedSquares);
}

QnWeightAudit ReadAuditSums(ByteReader& in) {
  QnWeightAudit::Sums sums;
  // The types are spelled out here while Put deduces them, so a member's new type must be changed
  // here too.
  sums.decisions = in.Get<long>();
  sums.shift = in.Get<double>();
  sums.weightIn = in.Get<double>();
  sums.weightOut = in.Get<double>();
  sums.sum = in.Get<double>();
  sums.shiftedSquares = in.Get<double>();
  return QnWeightAudit::FromSums(sums);
}

}  // namespace qnexample
