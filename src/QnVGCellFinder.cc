/*
 * Defaults the finder interface's destructor out of line, in this source.
 */
#include "QnVGCellFinder.hh"

QnVGCellFinder::~QnVGCellFinder() = default;
