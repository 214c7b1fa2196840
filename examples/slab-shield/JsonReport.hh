#ifndef SLABSHIELD_JSONREPORT_HH
#define SLABSHIELD_JSONREPORT_HH

#include <iosfwd>

#include "QnLearningSchedule.hh"
#include "Report.hh"

namespace slabshield {

// The report's first key, "format", holds this: its name and version, which
// changes whenever a key that plot.py reads changes.
inline constexpr const char* kJsonFormat = "qn-slab-shield-report 1";

// The report as one JSON object: the format, the problem, the exact answers
// with their source, closed form or discrete ordinates, and their curve of
// the forward weight at some 300 depths (null where there are none), and,
// per method, what the table shows plus the mean weight crossing each layer
// boundary, each layer's window (weight-window and generated) and the
// learning runs (generated). Numbers that are undefined are null.
void WriteJson(std::ostream& out, const Summary& summary);

// Why the learning stopped, as the JSON names it: "covered", "iterations",
// "histories" or "running".
const char* StopName(QnLearningSchedule::Stop stop);

}  // namespace slabshield

#endif
