#ifndef QNGEOMBIASTOOLS_HH
#define QNGEOMBIASTOOLS_HH

/// Every public class of the tools library.
#include "QnImportanceGenerator.hh"
#include "QnWeightAudit.hh"

#endif
