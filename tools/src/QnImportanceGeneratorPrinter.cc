// The generator's table of its regions and their estimates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>

#include "QnImportanceGenerator.hh"
#include "QnVPhysicalVolume.hh"

namespace {

using Estimate = QnImportanceGenerator::Estimate;

// Lives in the unnamed namespace, so it does not clash with the function of the same name in the
// generator's source.
bool Sound(double value, double relativeError, double maxRelativeError) {
  return value > 0 && relativeError <= maxRelativeError;
}

// Splits a key from Pairs() into the region left, in the upper half, and the region entered, in
// the lower.
std::pair<std::int32_t, std::int32_t> PairRegions(std::uint64_t key) {
  return {static_cast<std::int32_t>(key >> 32),
          static_cast<std::int32_t>(key & 0xffffffffu)};
}

QnString CellLabel(const QnGeometryCell& cell) {
  return cell.GetPhysicalVolume().GetName() + " " +
         std::to_string(cell.GetReplicaNumber());
}

// The format must take exactly one double. A text beyond 31 characters is cut, and snprintf still
// terminates it.
QnString Formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

QnString ErrorText(double relativeError) {
  return std::isfinite(relativeError) ? Formatted("%.4f", relativeError) : "-";
}

// "none", "noisy" or nothing, for one quantity.
const char* Flag(double relativeError) {
  // An infinite or NaN error means there is no estimate. An error exactly at the limit is not
  // noisy, and nullptr lets the caller test for "no flag".
  if (!std::isfinite(relativeError)) return "none";
  return relativeError > QnImportanceGenerator::kNoisyRelativeError ? "noisy"
                                                                    : nullptr;
}

// The worst relative error, or the largest ratio, and where it was found.
struct Extreme {
  // Starts below any ratio or relative error, so that even a 0 is taken; a value still negative
  // tells Text() that nothing was offered.
  double value = -1;
  QnString where;
  void Offer(double candidate, const QnString& at) {
    // Strictly greater: among equals the first one offered stays, and NaN is never taken.
    if (candidate > value) {
      value = candidate;
      where = at;
    }
  }
  QnString Text(const char* format) const {
    if (value < 0) return "-";
    return Formatted(format, value) + " (" + where + ")";
  }
};

}  // namespace

// Builds the whole table in a stream of its own, so the precision and flags set on `out` neither
// affect it nor are changed by it. Works from the sums of ended histories.
std::ostream& operator<<(std::ostream& out, const QnImportanceGenerator& g) {
  const std::size_t bands = g.fBands;
  std::ostringstream text;
  text << "QnImportanceGenerator: " << g.fHistories << " histories, "
       << g.fCells.size() << " cells entered; bands:";
  if (g.fBandBounds.empty()) text << " 0: every energy";
  // Bounds 1 and 10 print as "0: E < 1; 1: 1 <= E < 10": the lower edge belongs to the band, the
  // upper one does not.
  for (std::size_t b = 0; b < g.fBandBounds.size(); ++b) {
    text << (b == 0 ? " " : "; ") << b << ": ";
    if (b > 0) text << g.fBandBounds[b - 1] << " <= ";
    text << "E < " << g.fBandBounds[b];
  }
  text << '\n';

  // Cells by name and replica number, then in the order first entered.
  std::vector<std::size_t> order(g.fCells.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Only indices are sorted. fCells must keep its order, because region numbers are computed from
  // it.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     const QnGeometryCell& ca = g.fCells[a];
                     const QnGeometryCell& cb = g.fCells[b];
                     if (ca.GetPhysicalVolume().GetName() !=
                         cb.GetPhysicalVolume().GetName()) {
                       return ca.GetPhysicalVolume().GetName() <
                              cb.GetPhysicalVolume().GetName();
                     }
                     return ca.GetReplicaNumber() < cb.GetReplicaNumber();
                   });
  // Starts at the length of the heading "cell", so that width - 4 below cannot wrap around.
  std::size_t width = 4;
  for (const QnGeometryCell& cell : g.fCells) {
    width = std::max(width, CellLabel(cell).size());
  }
  // Pads on the left; a text wider than its column is kept whole and pushes the rest of the row to
  // the right.
  const auto column = [](const QnString& s, std::size_t w) {
    return std::string(s.size() < w ? w - s.size() : 0, ' ') + s;
  };
  // With 3 bands, region 7 is cell 2 in band 1.
  const auto regionLabel = [&](std::size_t region) {
    return CellLabel(g.fCells[region / bands]) + ", band " +
           std::to_string(region % bands);
  };
  text << "cell" << std::string(width - 4, ' ') << "  band     entries"
       << "   histories         W/N   rel.err         S/W   rel.err  flags\n";

  long noWeight = 0, noImportance = 0, noisyWeight = 0, noisyImportance = 0;
  Extreme worstWeight, worstImportance;
  // Indexed by region number and not by printed row, as the pairs further down look their
  // estimates up by region.
  std::vector<Estimate> estimates(g.fRegions.size());
  for (std::size_t c : order) {
    for (std::size_t b = 0; b < bands; ++b) {
      const std::size_t region = c * bands + b;
      const Estimate e = g.RegionEstimate(region);
      estimates[region] = e;
      const QnString label = CellLabel(g.fCells[c]);
      text << label << std::string(width - label.size(), ' ')
           << column(std::to_string(b), 6)
           << column(std::to_string(e.entries), 12)
           << column(std::to_string(e.histories), 12)
           << column(Formatted("%.4e", e.weightPerHistory), 12)
           << column(ErrorText(e.weightRelativeError), 10)
           << column(Formatted("%.4e", e.importance), 12)
           << column(ErrorText(e.importanceRelativeError), 10);
      QnString flags;
      const char* weightFlag = Flag(e.weightRelativeError);
      const char* importanceFlag = Flag(e.importanceRelativeError);
      if (weightFlag) flags += QnString("W/N ") + weightFlag;
      if (importanceFlag) {
        flags += (flags.empty() ? "S/W " : ", S/W ") + QnString(importanceFlag);
      }
      if (!flags.empty()) text << "  " << flags;
      text << '\n';
      // Regions without an estimate are counted apart, so the noisy count and the worst error
      // cover only regions that have one.
      if (!std::isfinite(e.weightRelativeError)) {
        ++noWeight;
      } else {
        noisyWeight += weightFlag ? 1 : 0;
        worstWeight.Offer(e.weightRelativeError, regionLabel(region));
      }
      if (!std::isfinite(e.importanceRelativeError)) {
        ++noImportance;
      } else {
        noisyImportance += importanceFlag ? 1 : 0;
        worstImportance.Offer(e.importanceRelativeError, regionLabel(region));
      }
    }
  }

  // Lower weights go as 1 / (S/W) or as W/N; the W/N windows of two bands
  // are normalised apart, so only pairs within a band compare.
  Extreme scoresRatio, populationRatio;
  const double noisy = QnImportanceGenerator::kNoisyRelativeError;
  for (std::uint64_t key : g.Pairs()) {
    const auto regions = PairRegions(key);
    const Estimate& a = estimates[static_cast<std::size_t>(regions.first)];
    const Estimate& b = estimates[static_cast<std::size_t>(regions.second)];
    const QnString where =
        regionLabel(static_cast<std::size_t>(regions.first)) + " -> " +
        regionLabel(static_cast<std::size_t>(regions.second));
    // Sound() also demands positive values, so neither quotient below divides by 0. Regions known
    // only from an open history have no estimate and drop out here.
    if (Sound(a.importance, a.importanceRelativeError, noisy) &&
        Sound(b.importance, b.importanceRelativeError, noisy)) {
      // Taking both quotients makes the ratio at least 1 whichever way the particle went: S/W of 2
      // and 8 gives 4.
      scoresRatio.Offer(
          std::max(a.importance / b.importance, b.importance / a.importance),
          where);
    }
    if (regions.first % bands == regions.second % bands &&
        Sound(a.weightPerHistory, a.weightRelativeError, noisy) &&
        Sound(b.weightPerHistory, b.weightRelativeError, noisy)) {
      populationRatio.Offer(std::max(a.weightPerHistory / b.weightPerHistory,
                                     b.weightPerHistory / a.weightPerHistory),
                            where);
    }
  }
  const auto warned = [](const Extreme& ratio) {
    // A ratio of exactly 4 gets no remark. If no pair could be compared, the value is still -1 and
    // only "-" is printed.
    return ratio.Text("%.3g") + (ratio.value > 4 ? ", above 4" : "");
  };
  text << "regions " << g.fRegions.size() << "; without an estimate: W/N "
       << noWeight << ", S/W " << noImportance
       << "; noisy (relative error above " << noisy << "): W/N " << noisyWeight
       << ", S/W " << noisyImportance << '\n'
       << "worst relative error: W/N " << worstWeight.Text("%.4f") << "; S/W "
       << worstImportance.Text("%.4f") << '\n'
       << "largest ratio of lower weights between regions entered one from "
          "the other: S/W basis "
       << warned(scoresRatio) << "; W/N basis " << warned(populationRatio)
       << '\n';
  const std::string result = text.str();
  // Written as one unformatted block, so a field width set on `out` does not pad it.
  out.write(result.data(), static_cast<std::streamsize>(result.size()));
  return out;
}
