#ifndef QNEXAMPLE_ACCUMULATOR_HH
#define QNEXAMPLE_ACCUMULATOR_HH

#include <cstdint>

#include "Estimate.hh"

namespace qnexample {

class ByteReader;
class ByteWriter;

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
  // The sums, bit for bit, and back.
  void Write(ByteWriter& out) const;
  void Read(ByteReader& in);

 private:
  double fSum = 0.0;
  double fSumSquares = 0.0;
  std::int64_t fScoring = 0;
};

}  // namespace qnexample

#endif
