#ifndef QNGEOMBIASTOOLS_HH
#define QNGEOMBIASTOOLS_HH

/// \file
/// Every public header of the tools library.

/// Every public class of the tools library.
#include "QnBiasingFile.hh"
#include "QnGeneratorSums.hh"
#include "QnHistoryEngine.hh"
#include "QnImportanceGenerator.hh"
#include "QnImportanceTable.hh"
#include "QnLearningSchedule.hh"
#include "QnMissingCells.hh"
#include "QnSplitLimit.hh"
#include "QnTableCursor.hh"
#include "QnTableIndex.hh"
#include "QnThreadEngines.hh"
#include "QnWeightAudit.hh"
#include "QnWeightWindowTable.hh"

#endif
