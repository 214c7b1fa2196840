/*
 * Defaults the importance store interface's destructor out of line, in this source.
 */
#include "QnVIStore.hh"

QnVIStore::~QnVIStore() = default;
