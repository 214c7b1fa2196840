/*
 * Prints a split count and its weight, with no line end.
 */
#include "QnNsplit_Weight.hh"

#include <ostream>

std::ostream& operator<<(std::ostream& out, const QnNsplit_Weight& nw) {
  out << "nw.fN = " << nw.fN << ", nw.fW = " << nw.fW;
  return out;
}
