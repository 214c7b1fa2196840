#ifndef SLABSHIELD_TALLY_HH
#define SLABSHIELD_TALLY_HH

#include <cstdint>
#include <vector>

#include "Accumulator.hh"
#include "AuditBytes.hh"
#include "Estimate.hh"
#include "QnWeightAudit.hh"

namespace qnexample {
class ByteReader;
class ByteWriter;
}  // namespace qnexample

namespace slabshield {

using qnexample::Accumulator;
using qnexample::Estimate;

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
