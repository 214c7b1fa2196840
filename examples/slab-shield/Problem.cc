/*
 * Maps the enumerators of Model and Method to the names users type and read, and back again, and
 * words the note on a steep importance ratio. The parsers compare input with what ModelName and
 * MethodName return for each entry of AllModels and AllMethods, so a new enumerator needs both its
 * case in the switch and its place in the list to be recognised.
 */
#include "Problem.hh"

#include <cmath>
#include <cstdio>

namespace slabshield {

const char* ModelName(Model model) {
  switch (model) {
    case Model::kRod:
      return "rod";
    case Model::kSlab3d:
      return "slab3d";
  }
  return "?";
}

const char* MethodName(Method method) {
  switch (method) {
    case Method::kAnalog:
      return "analog";
    case Method::kImportance:
      return "importance";
    case Method::kWeightWindow:
      return "weight-window";
    case Method::kGenerated:
      return "generated";
  }
  return "?";
}

const std::vector<Model>& AllModels() {
  static const std::vector<Model> models = {Model::kRod, Model::kSlab3d};
  return models;
}

const std::vector<Method>& AllMethods() {
  static const std::vector<Method> methods = {
      Method::kAnalog, Method::kImportance, Method::kWeightWindow,
      Method::kGenerated};
  return methods;
}

std::optional<Model> ParseModel(const std::string& name) {
  for (Model model : AllModels()) {
    if (name == ModelName(model)) return model;
  }
  return std::nullopt;
}

std::optional<Method> ParseMethod(const std::string& name) {
  for (Method method : AllMethods()) {
    if (name == MethodName(method)) return method;
  }
  return std::nullopt;
}

std::optional<std::string> ImportanceRatioNote(
    const Problem& problem, const BiasingParameters& parameters,
    bool ratioGiven) {
  const double ratio = parameters.importanceRatio;
  const double limit = kMaxQuietImportanceRatio;
  // With the limit at 4, ratios from 0.25 to 4 inclusive are quiet. A NaN fails both comparisons
  // and gives no note either.
  if (!(ratio > limit || ratio < 1.0 / limit)) return std::nullopt;
  char text[256];
  std::snprintf(text, sizeof text,
                "importance ratio %.4g per layer%s: the importance algorithm "
                "warns %s %g.",
                ratio, ratioGiven ? " (--importance-ratio)" : "",
                ratio > limit ? "above" : "below",
                ratio > limit ? limit : 1.0 / limit);
  // Copied out now because the second snprintf reuses the buffer.
  std::string note = text;
  // The default ratio is e^(kappa L / N), at least 1: the fewest layers
  // that keep it within the limit.
  if (ratioGiven || !(ratio > limit)) return note;
  // Logarithm of the importance ratio across the whole slab, held fixed while the layer count
  // varies: ratio 16 over 10 layers is 4^20, so about 20 layers bring it to 4. Rounding can leave
  // the quotient just short, hence the loop below.
  const double exponent = std::log(ratio) * problem.layers;
  int layers = static_cast<int>(std::ceil(exponent / std::log(limit)));
  while (layers < kMaxLayers && std::exp(exponent / layers) > limit) ++layers;
  std::snprintf(text, sizeof text,
                "\nLayers of %g mean free paths are too thick for that: "
                "%d layers or more keep it within.",
                problem.LayerThickness(), layers);
  return note + text;
}

}  // namespace slabshield
