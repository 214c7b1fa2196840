#ifndef SLABSHIELD_TALLY_HH
#define SLABSHIELD_TALLY_HH

#include <cstdint>
#include <vector>

#include "AuditBytes.hh"
#include "QnWeightAudit.hh"

namespace qnexample {
class ByteReader;
class ByteWriter;
}  // namespace qnexample

namespace slabshield {

// The mean of per-history scores and the standard deviation of that mean.
struct Estimate {
  double mean = 0.0;
  // NaN with fewer than two histories.
  double sigma = 0.0;

  // sigma / |mean|; NaN when the mean is zero.
  double RelativeError() const;
};

// Sums of the per-history scores of one quantity. A history that scores
// nothing need not be added: the number of histories comes with Result.
class Accumulator {
 public:
  void Add(double score) {
    fSum += score;
    fSumSquares += score * score;
    if (score != 0.0) ++fScoring;
  }

  Estimate Result(std::int64_t histories) const;
  // The number of histories with a non-zero score.
  std::int64_t Scoring() const { return fScoring; }
  // Adds another accumulator's sums (another batch's).
  void Merge(const Accumulator& other);
  void Write(qnexample::ByteWriter& out) const;
  void Read(qnexample::ByteReader& in);

 private:
  double fSum = 0.0;
  double fSumSquares = 0.0;
  std::int64_t fScoring = 0;
};

// The scores of a run: transmission (weight leaving at x = L), reflection
// (weight leaving at x = 0), absorption (weight absorbed in the shield) and
// the weight crossing each layer boundary k = 0..N towards +x, history by
// history; and the balance of each history's source weight against the
// weight it transmitted, reflected and absorbed.
class Tally {
 public:
  explicit Tally(int layers);

  void Source(double w) { fSource += w; }
  void Transmit(double w) { fTransmitted += w; }
  void Reflect(double w) { fReflected += w; }
  void Absorb(double w) { fAbsorbed += w; }
  void CrossForward(int boundary, double w);
  void Track() { ++fTracked; }
  // Adds the current history's scores to the sums and starts a new history.
  void EndHistory();
  // Adds the sums of another tally of as many layers (another batch's),
  // between histories.
  void Merge(const Tally& other);
  // The sums, bit for bit, to build the tally again with Read on a tally
  // of as many layers; between histories.
  void Write(qnexample::ByteWriter& out) const;
  void Read(qnexample::ByteReader& in);

  std::int64_t Histories() const { return fHistories; }
  std::int64_t Tracked() const { return fTracked; }
  const Accumulator& Transmission() const { return fTransmission; }
  const Accumulator& Reflection() const { return fReflection; }
  const Accumulator& Absorption() const { return fAbsorption; }
  // Each history as a decision: its source weight in, the weight it
  // transmitted, reflected and absorbed out.
  const QnWeightAudit& Balance() const { return fBalance; }
  const std::vector<Accumulator>& Forward() const { return fForward; }

 private:
  double fSource = 0.0;
  double fTransmitted = 0.0;
  double fReflected = 0.0;
  double fAbsorbed = 0.0;
  std::vector<double> fCrossed;
  // The boundaries crossed in this history, so a history costs what it
  // touches rather than the number of layers.
  std::vector<int> fCrossedBoundaries;
  std::vector<char> fIsCrossed;

  std::int64_t fHistories = 0;
  std::int64_t fTracked = 0;
  Accumulator fTransmission;
  Accumulator fReflection;
  Accumulator fAbsorption;
  QnWeightAudit fBalance;
  std::vector<Accumulator> fForward;
};

// An audit's sums between ranks.
using qnexample::ReadAuditSums;
using qnexample::WriteAuditSums;

}  // namespace slabshield

#endif
