/*
 * Defaults the split examiner interface's destructor out of line, in this source.
 */
#include "QnVImportanceSplitExaminer.hh"

QnVImportanceSplitExaminer::~QnVImportanceSplitExaminer() = default;
