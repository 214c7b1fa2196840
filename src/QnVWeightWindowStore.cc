/*
 * Defaults the weight-window store interface's destructor out of line, in this source.
 */
#include "QnVWeightWindowStore.hh"

QnVWeightWindowStore::~QnVWeightWindowStore() = default;
