// Limits and audits one decision of the library's importance algorithm with
// the tools library, through the installed headers and libraries only.
#include <iostream>

#include "QnImportanceAlgorithm.hh"
#include "QngeombiasTools.hh"

int main() {
  const QnImportanceAlgorithm algorithm;
  QnSplitLimit limit(2, 10);
  QnWeightAudit audit;
  limit.BeginHistory();
  // A split into 4 copies of 0.25, capped to 2 of 0.5.
  const QnNsplit_Weight nw = limit.Apply(algorithm.Calculate(1, 4, 1.0));
  audit.Record(1.0, nw);
  std::cout << "QngeombiasTools: " << limit << "QngeombiasTools: " << audit;
  const bool ok = nw.fN == 2 && nw.fW == 0.5 &&
                  limit.GetCappedDecisions() == 1 &&
                  audit.GetDecisions() == 1 && audit.GetWeightOut() == 1.0;
  return ok ? 0 : 1;
}
