#ifndef QNBENCH_NAMES_HH
#define QNBENCH_NAMES_HH

#include <string>

#include "Lookups.hh"

namespace qnbench {

// The run names of the floors, shared by their registration and by the
// labels of the figures measured against them.
std::string EngineFloorName();
std::string MapFindFloorName(LookupOrder order, int cells);
std::string AncestryFloorName();
std::string BandWalkFloorName(int bands);
std::string FindAndWalkFloorName(LookupOrder order, int cells, int bands);
std::string CrossingFloorName(LookupOrder order, int cells);

// "<family>/<order>/cells:<cells>", the form of every row benchmark's name.
std::string RowName(const std::string& family, LookupOrder order, int cells);
// The same with "/bands:<bands>" appended.
std::string RowName(const std::string& family, LookupOrder order, int cells,
                    int bands);

}  // namespace qnbench

#endif
