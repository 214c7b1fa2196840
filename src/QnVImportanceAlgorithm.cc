/*
 * Defaults the importance algorithm interface's destructor out of line, in this source.
 */
#include "QnVImportanceAlgorithm.hh"

QnVImportanceAlgorithm::~QnVImportanceAlgorithm() = default;
