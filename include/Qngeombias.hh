#ifndef QNGEOMBIAS_HH
#define QNGEOMBIAS_HH

/// \file
/// Every public header of the library.

// Every public class of the library.
#include "QnGeometryCell.hh"
#include "QnGeometryCellComp.hh"
#include "QnGeometryCellStep.hh"
#include "QnIStore.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnNsplit_Weight.hh"
#include "QnVCellScorer.hh"
#include "QnVCellScorerStore.hh"
#include "QnVGCellFinder.hh"
#include "QnVIStore.hh"
#include "QnVImportanceAlgorithm.hh"
#include "QnVImportanceSplitExaminer.hh"
#include "QnVWeightWindowAlgorithm.hh"
#include "QnVWeightWindowStore.hh"
#include "QnWeightWindowAlgorithm.hh"
#include "QnWeightWindowStore.hh"
#include "QngeombiasVersion.hh"

#endif
