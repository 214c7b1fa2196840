/*
 * Folds per-history scores into sums and turns those sums into means with standard deviations. A
 * history's scores gather in per-history slots until EndHistory adds each one as a single sample
 * and clears the slots. Merge, Write and Read touch only the accumulated sums, so a history still
 * in progress is not carried along. Read must take the fields in the order Write puts them.
 */
#include "Tally.hh"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "AuditBytes.hh"
#include "Bytes.hh"

namespace voidbench {

double Estimate::RelativeError() const {
  if (mean == 0.0) return std::numeric_limits<double>::infinity();
  return sigma / std::fabs(mean);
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

// The caller gives the number of histories, so histories that scored nothing still lower the mean.
// Scores 1 and 3 over two histories give a sum of 4, squares of 10, a mean of 2, a variance of (10
// - 8) / 1 = 2 and a sigma of sqrt(2 / 2) = 1.
Estimate Accumulator::Result(std::int64_t histories) const {
  Estimate estimate;
  if (histories < 2) {
    estimate.mean = histories > 0 ? fSum : 0.0;
    estimate.sigma = std::numeric_limits<double>::quiet_NaN();
    return estimate;
  }
  const double n = static_cast<double>(histories);
  estimate.mean = fSum / n;
  // Rounding can leave the variance a hair below zero.
  const double variance = (fSumSquares - fSum * estimate.mean) / (n - 1.0);
  estimate.sigma = variance > 0.0 ? std::sqrt(variance / n) : 0.0;
  return estimate;
}

Tally::Tally(int detectors)
    : fHistory(static_cast<std::size_t>(detectors), 0.0),
      fFlux(static_cast<std::size_t>(detectors)) {
  fTouched.reserve(static_cast<std::size_t>(detectors));
}

void Tally::EndHistory() {
  ++fHistories;
  // Untouched detectors would only add zeros, so they are skipped. A detector listed twice, after
  // a score of zero, adds its total once and then zero, because its slot is cleared in between.
  for (int d : fTouched) {
    fFlux[static_cast<std::size_t>(d)].Add(
        fHistory[static_cast<std::size_t>(d)]);
    fHistory[static_cast<std::size_t>(d)] = 0.0;
  }
  fTouched.clear();
  fLeakage.Add(fLeaked);
  fAbsorption.Add(fAbsorbed);
  fBalance.Record(fSource, {1, fLeaked + fAbsorbed});
  fSource = fLeaked = fAbsorbed = 0.0;
}

void Tally::Merge(const Tally& other) {
  fHistories += other.fHistories;
  fTracked += other.fTracked;
  fCrossings += other.fCrossings;
  for (std::size_t d = 0; d < fFlux.size() && d < other.fFlux.size(); ++d) {
    fFlux[d].Merge(other.fFlux[d]);
  }
  fLeakage.Merge(other.fLeakage);
  fAbsorption.Merge(other.fAbsorption);
  fBalance.Merge(other.fBalance);
}

void Tally::Write(qnexample::ByteWriter& out) const {
  out.Put(static_cast<std::uint64_t>(fFlux.size()));
  out.Put(fHistories);
  out.Put(fTracked);
  out.Put(fCrossings);
  for (const Accumulator& flux : fFlux) flux.Write(out);
  fLeakage.Write(out);
  fAbsorption.Write(out);
  qnexample::WriteAuditSums(out, fBalance);
}

void Tally::Read(qnexample::ByteReader& in) {
  // Checked before any member is overwritten, so a mismatch leaves this tally as it was.
  if (in.Get<std::uint64_t>() != fFlux.size()) {
    throw std::runtime_error("the sums of a rank are of other detectors");
  }
  fHistories = in.Get<std::int64_t>();
  fTracked = in.Get<std::int64_t>();
  fCrossings = in.Get<std::int64_t>();
  for (Accumulator& flux : fFlux) flux.Read(in);
  fLeakage.Read(in);
  fAbsorption.Read(in);
  fBalance = qnexample::ReadAuditSums(in);
}

}  // namespace voidbench
