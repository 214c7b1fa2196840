#ifndef QNEXAMPLE_AUDITBYTES_HH
#define QNEXAMPLE_AUDITBYTES_HH

#include "QnWeightAudit.hh"

namespace qnexample {

class ByteReader;
class ByteWriter;

// An audit's sums, bit for bit, and the audit built from them again: to
// move an audit between the ranks of one run.
void WriteAuditSums(ByteWriter& out, const QnWeightAudit& audit);
QnWeightAudit ReadAuditSums(ByteReader& in);

}  // namespace qnexample

#endif
