/*
 * Builds one JSON document from a finished run's summary. WriteJson lays out the settings, the
 * exact solution and the comparisons between methods, and calls MethodJson for each method, which
 * in turn uses EstimateJson and AuditJson for the shapes that recur. Computed figures go through
 * qnexample::Value, while counts and flags are put in directly. Some keys appear only for methods
 * they apply to, so a reader has to test for them.
 */
#include "JsonReport.hh"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "JsonValues.hh"

namespace slabshield {

namespace {

using qnexample::File;
using qnexample::Json;

using qnexample::Value;

// Starting from an explicit array makes an empty input come out as an empty list; a Json left at
// its default would not be an array.
Json Values(const std::vector<double>& values) {
  Json list = Json::array();
  for (double value : values) list.push_back(Value(value));
  return list;
}

// The relative error is worked out by the estimate at this point and written beside the mean and
// sigma, so a reader need not handle the division itself.
Json EstimateJson(const Estimate& estimate) {
  return {{"mean", Value(estimate.mean)},
          {"sigma", Value(estimate.sigma)},
          {"rel_error", Value(estimate.RelativeError())}};
}

// Weight in against weight out, and the difference over its deviation.
Json AuditJson(const QnWeightAudit& audit, const char* count) {
  // The caller names the key of the number of decisions, because the same audit type serves two
  // purposes: "histories" where one entry is a whole history, "count" where it is a single
  // decision.
  return {{count, audit.GetDecisions()},
          {"weight_in", Value(audit.GetWeightIn())},
          {"weight_out", Value(audit.GetWeightOut())},
          {"deviation_sigma", Value(audit.GetZScore())}};
}

// Joins two sources: `run` holds what the method's own histories gave, `method` what the summary
// derived from it, such as deviations and figures of merit.
Json MethodJson(const MethodSummary& method) {
  const MethodResult& run = method.result;
  Json json;
  json["method"] = MethodName(run.method);
  json["transmission"] = EstimateJson(run.transmission);
  json["deviation_sigma"] = Value(method.deviation);
  json["transmitting_histories"] = run.transmittingHistories;
  // The flag is inverted on the way out: a method with too few scores is written as false.
  json["variance_reliable"] = !method.fewScores;
  json["reflection"] = EstimateJson(run.reflection);
  json["reflection_deviation_sigma"] = Value(method.reflectionDeviation);
  json["histories"] = run.histories;
  json["cpu_seconds"] = Value(run.cpuSeconds);
  json["wall_seconds"] = Value(run.wallSeconds);
  json["fom"] = Value(method.fom);
  json["tracked_per_history"] = Value(run.trackedPerHistory);
  json["absorption"] = EstimateJson(run.absorption);
  // Each history's source weight against what it transmitted, reflected
  // and absorbed.
  json["weight_balance"] = AuditJson(run.balance, "histories");
  // This assignment replaces the whole "decisions" object, so "games" can be added only after it;
  // in the other order it would be lost.
  json["decisions"] = AuditJson(run.decisions, "count");
  json["decisions"]["games"] = run.games;
  json["weight_conserved"] = ConservesWeight(run);
  json["split_limits"] = {{"capped", run.cappedDecisions},
                          {"refused", run.refusedDecisions},
                          {"histories_at_budget", run.historiesAtBudget}};
  // Only analog gets this key, so for other methods it is missing rather than null.
  if (run.method == Method::kAnalog) {
    json["exact_variance"] = {
        {"rel_error", Value(method.exactVarianceRelativeError)},
        {"deviation_sigma", Value(method.exactVarianceDeviation)},
        {"fom", Value(method.exactVarianceFom)}};
  }
  // Each boundary becomes a two-element array, mean then sigma, with no keys and no relative
  // error, unlike the objects EstimateJson makes. Position in the list is the only link to the
  // boundary.
  Json forward = Json::array();
  for (const Estimate& boundary : run.forward) {
    forward.push_back({Value(boundary.mean), Value(boundary.sigma)});
  }
  json["forward"] = std::move(forward);
  // A method without windows has no lower weights, and then the key is left out instead of holding
  // an empty list.
  if (!run.lowerWeights.empty()) {
    Json lower = Json::array();
    for (double value : run.lowerWeights) lower.push_back(Value(value));
    json["lower_weights"] = std::move(lower);
  }
  // Written only for a method that made learning runs. "runs" has one entry per run in order,
  // while the cell counts and the stop reason beside it describe the learning as a whole.
  if (!run.learning.empty()) {
    Json runs = Json::array();
    for (const LearningRun& learning : run.learning) {
      // "basis" tells whether the run's windows came from scores or, failing that, from the
      // particle population.
      runs.push_back({{"histories", learning.histories},
                      {"basis", learning.byScores ? "scores" : "population"},
                      {"layers_scored", learning.layersScored},
                      {"tracked", learning.tracked},
                      {"cpu_seconds", Value(learning.cpuSeconds)}});
    }
    const LearningReach& reach = run.reach;
    json["learning"] = {{"runs", std::move(runs)},
                        {"layers_without_window", reach.layersWithoutWindow},
                        {"cells_listed", reach.cellsListed},
                        {"cells_usable", reach.cellsUsable},
                        {"cells_noisy", reach.cellsNoisy},
                        {"cells_fallback", reach.cellsFallback},
                        {"stop", StopName(reach.stop)},
                        {"histories", run.LearningHistories()},
                        {"cpu_seconds", Value(run.LearningCpuSeconds())},
                        {"fom_with_learning", Value(method.fomWithLearning)}};
  }
  return json;
}

}  // namespace

// There is no default label, so a compiler can warn when an enumerator is added without a name
// here. kRunning leaves the switch and shares the final return with any value outside the
// enumeration.
const char* StopName(QnLearningSchedule::Stop stop) {
  switch (stop) {
    case QnLearningSchedule::Stop::kCovered:
      return "covered";
    case QnLearningSchedule::Stop::kIterations:
      return "iterations";
    case QnLearningSchedule::Stop::kHistories:
      return "histories";
    case QnLearningSchedule::Stop::kRunning:
      break;
  }
  return "running";
}

// The document is built completely in memory before `out` is touched, so an exception while
// collecting the values leaves the stream without a partial document.
void WriteJson(std::ostream& out, const Summary& summary) {
  const Problem& problem = summary.problem;
  const BiasingParameters& biasing = summary.biasing;
  Json json;
  // What the file is, for a reader (plot.py) to refuse another version.
  json["format"] = kJsonFormat;
  json["problem"] = {{"model", ModelName(problem.model)},
                     {"thickness", Value(problem.thickness)},
                     {"layers", problem.layers},
                     {"scatter", Value(problem.scatter)}};
  json["histories"] = summary.histories;
  json["seed"] = summary.seed;
  json["biasing"] = {{"importance_ratio", Value(biasing.importanceRatio)},
                     {"upper_factor", Value(biasing.upperFactor)},
                     {"survival_factor", Value(biasing.survivalFactor)},
                     {"roulette_limit", biasing.rouletteLimit},
                     {"max_split", biasing.maxSplit},
                     {"max_history_copies", biasing.maxHistoryCopies},
                     {"learn_iterations", biasing.learnIterations},
                     {"learn_histories", biasing.learnHistories},
                     {"importances_file", File(summary.importancesFile)},
                     {"windows_file", File(summary.windowsFile)}};
  Json boundaries = Json::array();
  // N layers have N + 1 boundaries, hence the `<=`: 4 layers of thickness 2.5 give 0, 2.5, 5, 7.5
  // and 10.
  for (int k = 0; k <= problem.layers; ++k) {
    boundaries.push_back(Value(k * problem.LayerThickness()));
  }
  json["boundaries"] = std::move(boundaries);
  // The "exact" key is present either way: an object when the summary has a solution, null when it
  // has none. A reader can thus test the value without testing for the key.
  if (summary.exact) {
    Json forward = Json::array();
    for (double value : summary.exact->forward) forward.push_back(Value(value));
    // Every source other than discrete ordinates is written as "closed-form", so a new ExactSource
    // value needs its own case here or it will be mislabelled.
    json["exact"] = {
        {"source", summary.exact->source == ExactSource::kDiscreteOrdinates
                       ? "discrete-ordinates"
                       : "closed-form"},
        {"transmission", Value(summary.exact->transmission)},
        {"reflection", Value(summary.exact->reflection)},
        {"forward", std::move(forward)},
        {"curve",
         {{"depth", Values(summary.exact->curveDepth)},
          {"forward", Values(summary.exact->curveForward)}}}};
  } else {
    json["exact"] = nullptr;
  }
  Json methods = Json::array();
  for (const MethodSummary& method : summary.methods) {
    methods.push_back(MethodJson(method));
  }
  json["methods"] = std::move(methods);
  json["analog_fom"] = Value(summary.AnalogFom());
  json["analog_fom_from_exact_variance"] = summary.AnalogFomFromExactVariance();
  // An object from the start, so a run of analog alone writes {} here. Entries are keyed by method
  // name, and a second summary of the same method would overwrite the first.
  Json gains = Json::object();
  for (const MethodSummary& method : summary.methods) {
    // Analog is the reference of these ratios and would only be compared with itself.
    if (method.result.method == Method::kAnalog) continue;
    gains[MethodName(method.result.method)] =
        Value(summary.GainOverAnalog(method));
  }
  json["fom_over_analog"] = std::move(gains);
  Json learnt = Json::object();
  for (const MethodSummary& method : summary.methods) {
    // The same test decides in MethodJson whether "learning" is written, so the methods listed
    // here are those that have that block.
    if (method.result.learning.empty()) continue;
    learnt[MethodName(method.result.method)] =
        Value(summary.GainWithLearning(method));
  }
  json["fom_with_learning_over_analog"] = std::move(learnt);
  qnexample::WriteJsonDocument(out, json);
}

}  // namespace slabshield
