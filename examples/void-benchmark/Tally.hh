#ifndef VOIDBENCH_TALLY_HH
#define VOIDBENCH_TALLY_HH

#include <cstdint>
#include <vector>

#include "QnWeightAudit.hh"

namespace qnexample {
class ByteReader;
class ByteWriter;
}  // namespace qnexample

namespace voidbench {

// The mean of per-history scores and the standard deviation of that mean.
struct Estimate {
  double mean = 0.0;
  double sigma = 0.0;  // NaN with fewer than two histories
  // sigma / |mean|; +inf when the mean is zero.
  double RelativeError() const;
};

// Sums of the per-history scores of one quantity.
class Accumulator {
 public:
  void Add(double score) {
    fSum += score;
    fSumSquares += score * score;
    if (score != 0.0) ++fScoring;
  }
  // Adds another accumulator's histories.
  void Merge(const Accumulator& other);
  Estimate Result(std::int64_t histories) const;
  std::int64_t Scoring() const { return fScoring; }
  // The sums, bit for bit, and back.
  void Write(qnexample::ByteWriter& out) const;
  void Read(qnexample::ByteReader& in);

 private:
  double fSum = 0.0;
  double fSumSquares = 0.0;
  std::int64_t fScoring = 0;
};

// The scores of a run: each detector's flux, history by history, and the
// balance of each history's source weight against the weight that leaked
// out of the box and was absorbed.
class Tally {
 public:
  explicit Tally(int detectors);

  void Source(double w) { fSource += w; }
  void Leak(double w) { fLeaked += w; }
  void Absorb(double w) { fAbsorbed += w; }
  void Score(int detector, double value) {
    if (fHistory[detector] == 0.0) fTouched.push_back(detector);
    fHistory[detector] += value;
  }
  void Track() { ++fTracked; }
  void Crossing() { ++fCrossings; }
  // Adds the current history's scores to the sums.
  void EndHistory();
  // Adds another tally's histories (ended ones: no history in progress).
  void Merge(const Tally& other);
  // The sums of the ended histories, bit for bit, to build the tally again
  // with Read on a tally of as many detectors: to move it between ranks.
  void Write(qnexample::ByteWriter& out) const;
  void Read(qnexample::ByteReader& in);

  std::int64_t Histories() const { return fHistories; }
  std::int64_t Tracked() const { return fTracked; }
  std::int64_t Crossings() const { return fCrossings; }
  const std::vector<Accumulator>& Flux() const { return fFlux; }
  const Accumulator& Leakage() const { return fLeakage; }
  const Accumulator& Absorption() const { return fAbsorption; }
  // Each history as a decision: its source weight in, the weight it leaked
  // and absorbed out.
  const QnWeightAudit& Balance() const { return fBalance; }

 private:
  double fSource = 0.0;
  double fLeaked = 0.0;
  double fAbsorbed = 0.0;
  std::vector<double> fHistory;
  std::vector<int> fTouched;

  std::int64_t fHistories = 0;
  std::int64_t fTracked = 0;
  std::int64_t fCrossings = 0;
  std::vector<Accumulator> fFlux;
  Accumulator fLeakage;
  Accumulator fAbsorption;
  QnWeightAudit fBalance;
};

}  // namespace voidbench

#endif
