#ifndef QNGEOMBIASTOOLS_HH
#define QNGEOMBIASTOOLS_HH

/// Every public class of the tools library.
#include "QnWeightAudit.hh"

#endif
