/*
 * Builds the names benchmarks run under, and the names by which labels point to their floors. A
 * label finds its floor only if both strings agree, so both sides should call these functions.
 */
#include "Names.hh"

namespace qnbench {

std::string RowName(const std::string& family, LookupOrder order, int cells) {
  return family + "/" + OrderName(order) + "/cells:" + std::to_string(cells);
}

std::string RowName(const std::string& family, LookupOrder order, int cells,
                    int bands) {
  // Extends the shorter form, as in Floor/FindAndWalk/random/cells:16/bands:10, so the two cannot
  // drift apart.
  return RowName(family, order, cells) + "/bands:" + std::to_string(bands);
}

std::string EngineFloorName() { return "Floor/EngineFlat"; }

std::string MapFindFloorName(LookupOrder order, int cells) {
  return RowName("Floor/MapFind", order, cells);
}

std::string AncestryFloorName() { return "Floor/AncestryQuery"; }

std::string BandWalkFloorName(int bands) {
  return "Floor/BandWalk/bands:" + std::to_string(bands);
}

std::string FindAndWalkFloorName(LookupOrder order, int cells, int bands) {
  return RowName("Floor/FindAndWalk", order, cells, bands);
}

std::string CrossingFloorName(LookupOrder order, int cells) {
  return RowName("Floor/Crossing", order, cells);
}

}  // namespace qnbench
