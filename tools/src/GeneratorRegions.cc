// The generator's regions: their sums, the estimates those give, and the
// chunks that hold them.
#include <cmath>

#include "QnImportanceGenerator.hh"

namespace {

constexpr double kInf = QnImportanceGenerator::kInf;

// The root of a squared relative error; +inf where rounding or range left
// no number.
double RelativeError(double squared) {
  if (!std::isfinite(squared)) return kInf;
  return squared > 0 ? std::sqrt(squared) : 0.0;
}

}  // namespace

void QnImportanceGenerator::RegionSums::AddSums(const RegionSums& other) {
  w += other.w;
  w2 += other.w2;
  s += other.s;
  s2 += other.s2;
  sw += other.sw;
}

QnImportanceGenerator::Estimate QnImportanceGenerator::RegionSums::Estimated(
    long regionEntries, long regionHistories, long n) const {
  Estimate e;
  e.entries = regionEntries;
  e.histories = regionHistories;
  if (n == 0) return e;
  const double count = static_cast<double>(n);
  e.weightPerHistory = w / count;
  if (!(w > 0)) return e;
  // The sum of the squares over the square of the sum, for W and for S.
  const double wSquared = w2 / w / w;
  if (n >= 2) {
    e.weightRelativeError = RelativeError((count * wSquared - 1) / (count - 1));
  }
  if (!std::isfinite(e.weightPerHistory)) e.weightRelativeError = kInf;
  const double importance = s / w;
  if (!(s > 0) || !std::isfinite(importance) || !(importance > 0)) return e;
  e.importance = importance;
  if (regionHistories >= 2) {
    const double sSquared = s2 / s / s;
    const double product = sw / s / w;
    e.importanceRelativeError =
        RelativeError(sSquared + wSquared - 2 * product);
  }
  return e;
}

void QnImportanceGenerator::Regions::Grow(std::size_t n) {
  for (; n > 0; --n) {
    if ((fSize & (kChunk - 1)) == 0) {
      fChunks.emplace_back();
      fChunks.back().reserve(kChunk);
    }
    fChunks.back().emplace_back();
    ++fSize;
  }
}
