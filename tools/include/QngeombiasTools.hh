#ifndef QNGEOMBIASTOOLS_HH
#define QNGEOMBIASTOOLS_HH

/// \file
/// Every public header of the tools library.

/// Every public class of the tools library.
#include "QnBiasingFile.hh"
#include "QnHistoryEngine.hh"
#include "QnImportanceGenerator.hh"
#include "QnMissingCells.hh"
#include "QnSplitLimit.hh"
#include "QnThreadEngines.hh"
#include "QnWeightAudit.hh"

#endif
