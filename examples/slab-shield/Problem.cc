#include "Problem.hh"

#include <cmath>
#include <sstream>

#include "ExactSolution.hh"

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
  }
  return "?";
}

std::optional<Model> ParseModel(const std::string& name) {
  for (Model model : {Model::kRod, Model::kSlab3d}) {
    if (name == ModelName(model)) return model;
  }
  return std::nullopt;
}

std::optional<Method> ParseMethod(const std::string& name) {
  for (Method method :
       {Method::kAnalog, Method::kImportance, Method::kWeightWindow}) {
    if (name == MethodName(method)) return method;
  }
  return std::nullopt;
}

double DefaultImportanceRatio(const Problem& problem) {
  return std::exp(AsymptoticAttenuation(problem.model, problem.scatter) *
                  problem.LayerThickness());
}

namespace {

std::string Message(const char* what, double value) {
  std::ostringstream text;
  text << what << " (got " << value << ")";
  return text.str();
}

}  // namespace

std::optional<std::string> CheckProblem(const Problem& problem) {
  // Written so that NaN fails every test.
  if (!(problem.thickness > 0.0 && problem.thickness <= kMaxThickness)) {
    return Message(
        "--thickness must be more than 0 and at most 500 mean free paths",
        problem.thickness);
  }
  if (!(problem.layers >= 1 && problem.layers <= kMaxLayers)) {
    return Message("--layers must be a whole number from 1 to 100000",
                   problem.layers);
  }
  if (!(problem.scatter >= 0.0 && problem.scatter <= 1.0)) {
    return Message("--scatter (c) must lie in [0, 1]", problem.scatter);
  }
  return std::nullopt;
}

std::optional<std::string> CheckBiasing(const Problem& problem,
                                        const BiasingParameters& parameters) {
  const double ratio = parameters.importanceRatio;
  if (!(ratio > 0.0 && std::isfinite(ratio))) {
    return Message("--importance-ratio must be a positive number", ratio);
  }
  const double decades = std::fabs(std::log10(ratio)) * (problem.layers - 1);
  if (!(decades <= kMaxImportanceDecades)) {
    return Message(
        "--importance-ratio raised to the number of layers must stay within "
        "1e-250 and 1e250",
        ratio);
  }
  const double upper = parameters.upperFactor;
  if (!(upper > 1.0 && upper <= kMaxWindowFactor)) {
    return Message("--upper-factor must be more than 1 and at most 1e6", upper);
  }
  const double survival = parameters.survivalFactor;
  if (!(survival >= 1.0 && survival <= upper)) {
    return Message("--survival-factor must lie between 1 and the upper factor",
                   survival);
  }
  if (!(parameters.rouletteLimit >= 1 &&
        parameters.rouletteLimit <= kMaxWindowFactor)) {
    return Message("--roulette-limit must be a whole number from 1 to 1e6",
                   parameters.rouletteLimit);
  }
  return std::nullopt;
}

}  // namespace slabshield
