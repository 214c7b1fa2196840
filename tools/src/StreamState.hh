#ifndef QNTOOLS_STREAMSTATE_HH
#define QNTOOLS_STREAMSTATE_HH

#include <ios>

namespace qntools {

// Sets `state` on the stream and makes the report: the state first, so that
// it holds even when the report throws, unless the stream's exception mask
// asks for an exception on it; then the report comes first, and the
// std::ios_base::failure that the mask asks for after it.
template <typename Report>
void SetStateAndReport(std::ios& stream, std::ios::iostate state,
                       const Report& report) {
  if (((stream.rdstate() | state) & stream.exceptions()) == 0) {
    stream.setstate(state);
    report();
  } else {
    report();
    stream.setstate(state);
  }
}

}  // namespace qntools

#endif
