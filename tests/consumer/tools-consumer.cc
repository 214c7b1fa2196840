// Audits one decision of the library's importance algorithm with the tools
// library, through the installed headers and libraries only.
#include <iostream>

#include "QnImportanceAlgorithm.hh"
#include "QngeombiasTools.hh"

int main() {
  const QnImportanceAlgorithm algorithm;
  QnWeightAudit audit;
  audit.Record(1.0, algorithm.Calculate(1, 2, 1.0));
  std::cout << "QngeombiasTools: " << audit;
  const bool ok = audit.GetDecisions() == 1 && audit.GetWeightOut() == 1.0;
  return ok ? 0 : 1;
}
