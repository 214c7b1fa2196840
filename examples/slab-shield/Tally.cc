/*
 * Gathers the weights scored while a history runs and turns them into sums that yield means and
 * standard deviations. Scores wait in running totals until EndHistory adds each as a single
 * sample, because particles of one history are correlated and only whole histories are
 * independent. Merge, Write and Read see the finished sums alone, not the totals of a history
 * still open.
 */
#include "Tally.hh"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Bytes.hh"

namespace slabshield {

double Estimate::RelativeError() const {
  if (mean == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return sigma / std::fabs(mean);
}

Estimate Accumulator::Result(std::int64_t histories) const {
  Estimate estimate;
  if (histories <= 0) {
    estimate.sigma = std::numeric_limits<double>::quiet_NaN();
    return estimate;
  }
  const double n = static_cast<double>(histories);
  estimate.mean = fSum / n;
  // One history gives a mean but no spread, and n - 1 would be zero below.
  if (histories < 2) {
    estimate.sigma = std::numeric_limits<double>::quiet_NaN();
    return estimate;
  }
  // Sample variance of one history's score; rounding can leave it a hair
  // below zero when every history scores alike.
  const double variance = (fSumSquares - fSum * estimate.mean) / (n - 1.0);
  // Dividing by n turns the variance of one score into that of the mean: scores 1, 0, 0, 1 give
  // mean 0.5, variance (2 - 1) / 3 and sigma sqrt(1/12), about 0.29.
  estimate.sigma = variance > 0.0 ? std::sqrt(variance / n) : 0.0;
  return estimate;
}

void Accumulator::Merge(const Accumulator& other) {
  fSum += other.fSum;
  fSumSquares += other.fSumSquares;
  fScoring += other.fScoring;
}

void Accumulator::Write(qnexample::ByteWriter& out) const {
  out.Put(fSum);
  out.Put(fSumSquares);
  out.Put(fScoring);
}

void Accumulator::Read(qnexample::ByteReader& in) {
  fSum = in.Get<double>();
  fSumSquares = in.Get<double>();
  fScoring = in.Get<std::int64_t>();
}

Tally::Tally(int layers)
    : fCrossed(static_cast<std::size_t>(layers) + 1, 0.0),
      fIsCrossed(static_cast<std::size_t>(layers) + 1, 0),
      fForward(static_cast<std::size_t>(layers) + 1) {
  // A boundary is listed at most once a history, so the list never outgrows this.
  fCrossedBoundaries.reserve(static_cast<std::size_t>(layers) + 1);
}

void Tally::CrossForward(int boundary, double w) {
  // A flag rather than the summed weight marks the first crossing, so a crossing of weight zero
  // cannot list the boundary twice.
  if (!fIsCrossed[boundary]) {
    fIsCrossed[boundary] = 1;
    fCrossedBoundaries.push_back(boundary);
  }
  fCrossed[boundary] += w;
}

void Tally::EndHistory() {
  ++fHistories;
  fTransmission.Add(fTransmitted);
  fReflection.Add(fReflected);
  fAbsorption.Add(fAbsorbed);
  // Needs the totals before they are reset below.
  fBalance.Record(fSource, {1, fTransmitted + fReflected + fAbsorbed});
  fSource = 0.0;
  fTransmitted = 0.0;
  fReflected = 0.0;
  fAbsorbed = 0.0;
  // Boundaries not listed scored zero, which would leave their sums unchanged anyway.
  for (int boundary : fCrossedBoundaries) {
    fForward[boundary].Add(fCrossed[boundary]);
    fCrossed[boundary] = 0.0;
    fIsCrossed[boundary] = 0;
  }
  fCrossedBoundaries.clear();
}

void Tally::Merge(const Tally& other) {
  // Checked before any sum changes, so a throw leaves this tally as it was.
  if (other.fForward.size() != fForward.size()) {
    throw std::logic_error("tallies of other layers merged");
  }
  fHistories += other.fHistories;
  fTracked += other.fTracked;
  fTransmission.Merge(other.fTransmission);
  fReflection.Merge(other.fReflection);
  fAbsorption.Merge(other.fAbsorption);
  fBalance.Merge(other.fBalance);
  for (std::size_t k = 0; k < fForward.size(); ++k) {
    fForward[k].Merge(other.fForward[k]);
  }
}

void Tally::Write(qnexample::ByteWriter& out) const {
  out.Put(static_cast<std::uint64_t>(fForward.size()));
  out.Put(fHistories);
  out.Put(fTracked);
  fTransmission.Write(out);
  fReflection.Write(out);
  fAbsorption.Write(out);
  WriteAuditSums(out, fBalance);
  for (const Accumulator& boundary : fForward) boundary.Write(out);
}

void Tally::Read(qnexample::ByteReader& in) {
  // The fields must be read in the order Write puts them, the boundary count first.
  if (in.Get<std::uint64_t>() != fForward.size()) {
    throw std::runtime_error("a rank's tally has other layers");
  }
  fHistories = in.Get<std::int64_t>();
  fTracked = in.Get<std::int64_t>();
  fTransmission.Read(in);
  fReflection.Read(in);
  fAbsorption.Read(in);
  fBalance = ReadAuditSums(in);
  for (Accumulator& boundary : fForward) boundary.Read(in);
}

}  // namespace slabshield
