#ifndef SLABSHIELD_PROBLEM_HH
#define SLABSHIELD_PROBLEM_HH

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slabshield {

// How a particle moves and scatters. kRod: along +x or -x only, forward or
// backward with equal probability. kSlab3d: isotropic scattering in three
// dimensions; only the direction cosine to the slab normal matters.
enum class Model { kRod, kSlab3d };

// kGenerated: weight windows learnt from an analog start (Learning.hh),
// then played as the weight-window method plays its own.
enum class Method { kAnalog, kImportance, kWeightWindow, kGenerated };

// Every model and every method, in the order that --help and the report
// list them.
const std::vector<Model>& AllModels();
const std::vector<Method>& AllMethods();

const char* ModelName(Model model);
const char* MethodName(Method method);
std::optional<Model> ParseModel(const std::string& name);
std::optional<Method> ParseMethod(const std::string& name);

// A beam of unit weight falls normally on the face x = 0 of a slab of
// `thickness` mean free paths (total cross-section 1), cut into `layers`
// layers of equal thickness. At a collision a particle survives with
// probability `scatter` (c) and is absorbed otherwise.
struct Problem {
  Model model = Model::kRod;
  double thickness = 10.0;
  int layers = 20;
  double scatter = 0.5;

  double LayerThickness() const { return thickness / layers; }
};

// Parameters of the biased methods. Layer k has importance
// importanceRatio^k; its weight window has the lower bound
// 1 / (survivalFactor * importance), so that a particle that keeps the
// expected weight of the layer sits at the survival weight. The generated
// method plays the same window factors on the windows it learns, in at most
// learnIterations runs of at most learnHistories histories together.
// Every decision of a biased method then passes a QnSplitLimit: a split
// makes at most maxSplit particles, and a history at most maxHistoryCopies
// copies; past the budget the history goes on without further splitting.
struct BiasingParameters {
  double importanceRatio = 1.0;
  double upperFactor = 5.0;
  double survivalFactor = 3.0;
  int rouletteLimit = 5;
  int learnIterations = 100;
  std::int64_t learnHistories = 2000000;
  int maxSplit = 100;
  std::int64_t maxHistoryCopies = 1000000;
};

// The limits that keep a run meaningful and every number in range.
inline constexpr int kMaxLearnIterations = 1000;
inline constexpr double kMaxThickness = 500.0;
inline constexpr int kMaxLayers = 100000;
inline constexpr double kMaxWindowFactor = 1e6;
inline constexpr double kMaxImportanceDecades = 250.0;

// The importance algorithm warns when the importances of neighbouring
// cells differ by more than this factor.
inline constexpr double kMaxQuietImportanceRatio = 4.0;

// When the importance ratio per layer lies beyond the range the importance
// algorithm accepts without a warning, a note that says so and, for the
// default ratio, how many layers keep it within; nothing otherwise.
std::optional<std::string> ImportanceRatioNote(
    const Problem& problem, const BiasingParameters& parameters,
    bool ratioGiven);

}  // namespace slabshield

#endif
