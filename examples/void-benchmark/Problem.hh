#ifndef VOIDBENCH_PROBLEM_HH
#define VOIDBENCH_PROBLEM_HH

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace voidbench {

// An axis-aligned box [lo, hi] in cm.
struct Box {
  std::array<double, 3> lo;
  std::array<double, 3> hi;

  bool Contains(double x, double y, double z) const {
    return x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1] && z >= lo[2] &&
           z <= hi[2];
  }
};

// The three materials of every problem.
enum class Region { kSource, kVoid, kShield };

// Case i: pure absorber; case ii: scattering half the total cross section.
enum class Case { kAbsorber, kScatterer };

// analog; weight windows and importances, both learnt by the tools library's
// generator from an analog start.
enum class Method { kAnalog, kWeightWindow, kImportance };

const char* MethodName(Method method);
const std::vector<Method>& AllMethods();
std::optional<Method> ParseMethod(const std::string& name);
const char* CaseName(Case c);
const char* RegionName(Region region);

// A detector point and the line it belongs to ("1A", ...).
struct DetectorPoint {
  std::string set;
  std::array<double, 3> point;
};

// One of the three published benchmark problems, modelled in the octant
// x, y, z >= 0: the faces x = 0, y = 0, z = 0 reflect, the outer faces are
// vacuum. A steady source of 1 particle per cm^3 per second, isotropic and
// uniform in the source region [0,10]^3.
class Problem {
 public:
  // `number` 1, 2 or 3.
  Problem(int number, Case c);

  int Number() const { return fNumber; }
  Case GetCase() const { return fCase; }
  // The box [0, Size()].
  const std::array<double, 3>& Size() const { return fSize; }
  // The region at a point of the box; points on a boundary between two
  // regions belong to either.
  Region RegionAt(double x, double y, double z) const;
  // Total cross section per cm.
  static double TotalCrossSection(Region region);
  // Scattering over total cross section: 0 (case i) or 0.5 (case ii).
  double ScatteringRatio() const;
  // Source particles per second in the modelled octant.
  double SourceRate() const;
  const Box& SourceBox() const { return fSource; }
  // The void regions: problem 1's void, the ducts' legs.
  const std::vector<Box>& Voids() const { return fVoids; }
  // The published detector points, line by line.
  const std::vector<DetectorPoint>& Detectors() const { return fDetectors; }
  // The coordinates of every region boundary along an axis, 0 and the box
  // face included.
  std::vector<double> Boundaries(int axis) const;
  // "Problem 3, case ii: dog-leg duct".
  std::string Title() const;

 private:
  int fNumber;
  Case fCase;
  std::array<double, 3> fSize;
  Box fSource;
  std::vector<Box> fVoids;
  std::vector<DetectorPoint> fDetectors;
};

}  // namespace voidbench

#endif
