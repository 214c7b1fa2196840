#include "JsonReport.hh"

#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

namespace slabshield {

namespace {

// The shortest text that reads back as the same double; null for NaN and
// infinities, which JSON cannot hold.
std::string Json(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string Json(const std::optional<double>& value) {
  return value ? Json(*value) : "null";
}

std::string Json(bool value) { return value ? "true" : "false"; }

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

void WriteEstimate(std::ostream& out, const Estimate& estimate) {
  out << "{\"mean\": " << Json(estimate.mean)
      << ", \"sigma\": " << Json(estimate.sigma)
      << ", \"rel_error\": " << Json(estimate.RelativeError()) << "}";
}

}  // namespace

void WriteJson(std::ostream& out, const Summary& summary) {
  const Problem& problem = summary.problem;
  const BiasingParameters& biasing = summary.biasing;
  out << "{\n";
  out << "  \"problem\": {\"model\": " << Quoted(ModelName(problem.model))
      << ", \"thickness\": " << Json(problem.thickness)
      << ", \"layers\": " << problem.layers
      << ", \"scatter\": " << Json(problem.scatter) << "},\n";
  out << "  \"histories\": " << summary.histories << ",\n";
  out << "  \"seed\": " << summary.seed << ",\n";
  out << "  \"biasing\": {\"importance_ratio\": "
      << Json(biasing.importanceRatio)
      << ", \"upper_factor\": " << Json(biasing.upperFactor)
      << ", \"survival_factor\": " << Json(biasing.survivalFactor)
      << ", \"roulette_limit\": " << biasing.rouletteLimit << "},\n";

  out << "  \"boundaries\": [";
  for (int k = 0; k <= problem.layers; ++k) {
    out << (k > 0 ? ", " : "") << Json(k * problem.LayerThickness());
  }
  out << "],\n";

  out << "  \"exact\": ";
  if (summary.exact) {
    const ExactAnswer& exact = *summary.exact;
    out << "{\"transmission\": " << Json(exact.transmission)
        << ", \"reflection\": " << Json(exact.reflection) << ", \"forward\": [";
    for (std::size_t k = 0; k < exact.forward.size(); ++k) {
      out << (k > 0 ? ", " : "") << Json(exact.forward[k]);
    }
    out << "]},\n";
  } else {
    out << "null,\n";
  }

  out << "  \"methods\": [";
  for (std::size_t i = 0; i < summary.methods.size(); ++i) {
    const MethodSummary& method = summary.methods[i];
    const MethodResult& run = method.result;
    out << (i > 0 ? "," : "")
        << "\n    {\"method\": " << Quoted(MethodName(run.method)) << ",\n";
    out << "     \"transmission\": ";
    WriteEstimate(out, run.transmission);
    out << ",\n     \"deviation_sigma\": " << Json(method.deviation)
        << ",\n     \"transmitting_histories\": " << run.transmittingHistories
        << ",\n     \"variance_reliable\": " << Json(!method.fewScores)
        << ",\n     \"reflection\": ";
    WriteEstimate(out, run.reflection);
    out << ",\n     \"reflection_deviation_sigma\": "
        << Json(method.reflectionDeviation)
        << ",\n     \"histories\": " << run.histories
        << ",\n     \"cpu_seconds\": " << Json(run.cpuSeconds)
        << ",\n     \"fom\": " << Json(method.fom)
        << ",\n     \"tracked_per_history\": " << Json(run.trackedPerHistory);
    if (run.method == Method::kAnalog) {
      out << ",\n     \"exact_variance\": {\"rel_error\": "
          << Json(method.exactVarianceRelativeError)
          << ", \"deviation_sigma\": " << Json(method.exactVarianceDeviation)
          << ", \"fom\": " << Json(method.exactVarianceFom) << "}";
    }
    out << ",\n     \"forward\": [";
    for (std::size_t k = 0; k < run.forward.size(); ++k) {
      out << (k > 0 ? ", " : "") << "[" << Json(run.forward[k].mean) << ", "
          << Json(run.forward[k].sigma) << "]";
    }
    out << "]}";
  }
  out << "\n  ],\n";

  const std::optional<double> analogFom = summary.AnalogFom();
  out << "  \"analog_fom\": " << Json(analogFom)
      << ",\n  \"analog_fom_from_exact_variance\": "
      << Json(summary.AnalogFomFromExactVariance()) << ",\n";
  out << "  \"fom_over_analog\": {";
  const char* separator = "";
  for (const MethodSummary& method : summary.methods) {
    if (method.result.method == Method::kAnalog) continue;
    out << separator << Quoted(MethodName(method.result.method)) << ": "
        << (analogFom ? Json(method.fom / *analogFom) : "null");
    separator = ", ";
  }
  out << "}\n}\n";
}

}  // namespace slabshield
