/*
 * Defaults the weight-window algorithm interface's destructor out of line, in this source.
 */
#include "QnVWeightWindowAlgorithm.hh"

QnVWeightWindowAlgorithm::~QnVWeightWindowAlgorithm() = default;
