#ifndef SLABSHIELD_SVGPLOT_HH
#define SLABSHIELD_SVGPLOT_HH

#include <iosfwd>

#include "Report.hh"

namespace slabshield {

// A standalone SVG figure of the weight crossing each layer boundary towards
// +x: above, its mean per method with bars of one standard deviation on a
// log scale, with the exact curve where there is one (a "discrete-ordinates
// reference" in the legend where it is that); below, the relative error of
// that mean. Boundaries that a method never scored at are left out. Where
// weight-window or generated ran, a third panel shows the lower bound of
// each layer's window, hand-set (or loaded) and learnt; layers without one
// have no marker.
void WriteSvg(std::ostream& out, const Summary& summary);

}  // namespace slabshield

#endif
