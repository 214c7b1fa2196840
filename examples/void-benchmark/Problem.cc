/*
 * Holds three shielding geometries built from axis-aligned boxes. The constructor picks the size,
 * void boxes and detector points by problem number and rejects any other number; the remaining
 * methods derive regions, mesh planes, source strength and the title from what it stored. The case
 * changes only the scattering ratio and the title.
 */
#include "Problem.hh"

#include <algorithm>
#include <stdexcept>

namespace voidbench {

const char* MethodName(Method method) {
  switch (method) {
    case Method::kAnalog:
      return "analog";
    case Method::kWeightWindow:
      return "weight-window";
    case Method::kImportance:
      return "importance";
  }
  return "?";
}

// ParseMethod searches this list, so a new method must be added here as well as in MethodName.
const std::vector<Method>& AllMethods() {
  static const std::vector<Method> methods = {
      Method::kAnalog, Method::kWeightWindow, Method::kImportance};
  return methods;
}

std::optional<Method> ParseMethod(const std::string& name) {
  for (Method method : AllMethods()) {
    if (name == MethodName(method)) return method;
  }
  return std::nullopt;
}

const char* CaseName(Case c) { return c == Case::kAbsorber ? "i" : "ii"; }

const char* RegionName(Region region) {
  switch (region) {
    case Region::kSource:
      return "source";
    case Region::kVoid:
      return "void";
    case Region::kShield:
      return "shield";
  }
  return "?";
}

namespace {

// Points (x, y, z) for x or y running 5, 15, ... up to `last`.
void AddLine(std::vector<DetectorPoint>& points, const std::string& set,
             int axis, double last, std::array<double, 3> at) {
  // `last` is included: 95 gives ten points, 55 gives six. The coordinate of `at` along `axis` is
  // overwritten, so callers pass 0 there.
  for (double v = 5.0; v <= last; v += 10.0) {
    at[static_cast<std::size_t>(axis)] = v;
    points.push_back({set, at});
  }
}

}  // namespace

Problem::Problem(int number, Case c)
    : fNumber(number), fCase(c), fSource{{0.0, 0.0, 0.0}, {10.0, 10.0, 10.0}} {
  switch (number) {
    case 1:
      fSize = {100.0, 100.0, 100.0};
      fVoids = {{{0.0, 0.0, 0.0}, {50.0, 50.0, 50.0}}};
      AddLine(fDetectors, "1A", 1, 95.0, {5.0, 0.0, 5.0});
      // The diagonal; its first point, (5, 5, 5), is also the first of 1A.
      for (double d = 5.0; d <= 95.0; d += 10.0) {
        fDetectors.push_back({"1B", {d, d, d}});
      }
      AddLine(fDetectors, "1C", 0, 95.0, {0.0, 55.0, 5.0});
      break;
    case 2:
      fSize = {60.0, 100.0, 60.0};
      fVoids = {{{0.0, 10.0, 0.0}, {10.0, 100.0, 10.0}}};
      AddLine(fDetectors, "2A", 1, 95.0, {5.0, 0.0, 5.0});
      AddLine(fDetectors, "2B", 0, 55.0, {0.0, 95.0, 5.0});
      break;
    case 3:
      fSize = {60.0, 100.0, 60.0};
      // Four legs, each starting on a face of the one before, so the duct has neither gaps nor
      // overlaps.
      fVoids = {{{0.0, 10.0, 0.0}, {10.0, 60.0, 10.0}},
                {{10.0, 50.0, 0.0}, {40.0, 60.0, 10.0}},
                {{30.0, 50.0, 10.0}, {40.0, 60.0, 40.0}},
                {{30.0, 60.0, 30.0}, {40.0, 100.0, 40.0}}};
      AddLine(fDetectors, "3A", 1, 95.0, {5.0, 0.0, 5.0});
      // Crosses the bend: x = 5 lies in the first leg, 15 to 35 in the second, 45 and 55 in the
      // shield.
      AddLine(fDetectors, "3B", 0, 55.0, {0.0, 55.0, 5.0});
      AddLine(fDetectors, "3C", 0, 55.0, {0.0, 95.0, 35.0});
      break;
    default:
      throw std::invalid_argument("no problem " + std::to_string(number));
  }
}

// The source is tested first because problem 1's void box also covers it. A point outside every
// box counts as shield, even beyond the outer size.
Region Problem::RegionAt(double x, double y, double z) const {
  if (fSource.Contains(x, y, z)) return Region::kSource;
  for (const Box& box : fVoids) {
    if (box.Contains(x, y, z)) return Region::kVoid;
  }
  return Region::kShield;
}

// The mean free path is 10 in source and shield but 10000 in a void, far longer than any of the
// geometries.
double Problem::TotalCrossSection(Region region) {
  return region == Region::kVoid ? 1e-4 : 0.1;
}

double Problem::ScatteringRatio() const {
  return fCase == Case::kAbsorber ? 0.0 : 0.5;
}

// One particle per unit volume: 10 * 10 * 10 = 1000.
double Problem::SourceRate() const {
  double volume = 1.0;
  for (std::size_t a = 0; a < 3; ++a) volume *= fSource.hi[a] - fSource.lo[a];
  return volume;
}

// The sorted, distinct planes on which a mesh must have faces for no voxel to straddle two
// regions. Problem 3 along x gives 0, 10, 30, 40, 60. Sorting comes first because unique drops
// only adjacent duplicates.
std::vector<double> Problem::Boundaries(int axis) const {
  const auto a = static_cast<std::size_t>(axis);
  std::vector<double> planes = {0.0, fSize[a], fSource.hi[a]};
  for (const Box& box : fVoids) {
    planes.push_back(box.lo[a]);
    planes.push_back(box.hi[a]);
  }
  std::sort(planes.begin(), planes.end());
  planes.erase(std::unique(planes.begin(), planes.end()), planes.end());
  return planes;
}

// Indexed by problem number, with an unused entry for 0; the constructor lets only 1 to 3 through,
// so a new problem needs an entry here too.
std::string Problem::Title() const {
  static const char* const kKinds[] = {"", "shield with a void",
                                       "straight duct", "dog-leg duct"};
  return "Problem " + std::to_string(fNumber) + ", case " + CaseName(fCase) +
         ": " + kKinds[fNumber];
}

}  // namespace voidbench
