#ifndef VOIDBENCH_REPORT_HH
#define VOIDBENCH_REPORT_HH

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Problem.hh"
#include "Run.hh"

namespace voidbench {

// The exact case-i reference at one detector: the uncollided flux at its
// point and averaged over its cube.
struct ExactValue {
  double point = 0.0;
  double cube = 0.0;
};

// Everything the report shows: the settings, each method's result and, for
// case i, the exact reference per detector.
struct Summary {
  Settings settings;
  std::vector<DetectorPoint> detectors;
  std::vector<MethodResult> results;
  std::vector<ExactValue> exact;  // empty for case ii
  std::vector<int> voxelCounts;   // nx, ny, nz
  std::string windowsFile;        // the windows loaded, if any

  const MethodResult* Find(Method method) const;
};

// True when the detector counts for the method's global measures: at
// least qnexample::kMinScoringHistories of the method's histories scored
// there (with fewer, the relative error estimated from them means little).
bool Scored(const MethodResult& result, std::size_t detector);

// The figures of merit of a method at a detector: of the run alone, and
// counting the learning's CPU time.
double DetectorFom(const MethodResult& result, std::size_t detector);
double DetectorFomWithLearning(const MethodResult& result,
                               std::size_t detector);
// Over the detectors that count (Scored): the largest relative error and
// the smallest figures of merit (NaN when none counts).
double WorstRelativeError(const MethodResult& result);
double SmallestFom(const MethodResult& result);
// The detectors that do not count for the global measures.
int UnscoredDetectors(const MethodResult& result);
double SmallestFomWithLearning(const MethodResult& result);
// The largest |difference| / combined sigma between two methods over the
// detectors where both have relative error below `maxError`; NaN when there
// is none.
double LargestDeviation(const MethodResult& a, const MethodResult& b,
                        double maxError);

// Analog's relative error at every detector where it scored too little to
// estimate it, predicted: a history scores there seldom and at most once,
// so the variance of its score is k times the flux, with k the second
// moment over the mean of one history's score (the source rate over the
// cube's volume times the mean squared chord over the mean chord: nearly
// the same at every detector). k is the median over the detectors analog
// scored well, the flux the estimate of the method with the smallest
// relative error there.
struct AnalogPrediction {
  double k = 0.0;
  // Per detector: measured where analog counts (Scored), else predicted;
  // NaN where no method has an estimate.
  std::vector<double> relativeError;
  std::vector<bool> predicted;
  double worst = 0.0;
  double smallestFom = 0.0;
};
// Nothing without an analog run or where analog counts at every detector.
std::optional<AnalogPrediction> PredictAnalog(const Summary& summary);

// The text report: per detector line, each point's estimate and relative
// error per method, the exact value and dev/sigma (case i), the figures of
// merit; then the global measures per method, the weight balance and the
// audit.
void WriteTable(std::ostream& out, const Summary& summary);
// The same as JSON.
void WriteJson(std::ostream& out, const Summary& summary);

}  // namespace voidbench

#endif
