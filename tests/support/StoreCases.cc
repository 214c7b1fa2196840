/*
 * Builds reproducible stores, and the cells and energies to look up in them. A StoreCase lists
 * replica numbers by volume id, CaseGeometry turns an id and a replica number into a cell, and the
 * two store makers register those cells with values computed from volume, replica, band and a
 * running cell number. ProbeCells and ProbeEnergies then derive lookups from the same case and
 * from a cell's bands, close to the edges where a lookup can go wrong. A store and its probe cells
 * belong to one CaseGeometry, since each has volumes of its own.
 */
#include "StoreCases.hh"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <set>
#include <utility>

#include "QnIStore.hh"
#include "QnWeightWindowStore.hh"
#include "RecordingReporter.hh"

namespace qntest {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Indexed by VolumeId, so the order has to follow the enum.
const char* const kNames[] = {"World", "A",     "B",      "C",
                              "Mesh",  "Empty", "Outside"};

// The mask keeps the low 20 bits of the payload, so no payload reaches the exponent or the quiet
// bit; payload 0 still gives a quiet NaN.
double NaNWithPayload(std::uint64_t payload) {
  const std::uint64_t bits = 0x7ff8000000000000ULL | (payload & 0xfffffULL);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Different for every neighbouring cell, volume and band.
double Value(int volume, int replica, int band) {
  // Unsigned arithmetic wraps, so INT_MIN and INT_MAX work as replicas where signed products would
  // overflow.
  const auto r = static_cast<std::uint32_t>(replica);
  const auto mix = (r * 31u + static_cast<std::uint32_t>(band) * 7u +
                    static_cast<std::uint32_t>(volume) * 101u) %
                   1021u;
  // mix is at most 1020, so the factor is exact and below 2, and band b stays within [2^-b,
  // 2^(1-b)): two bands of a cell never share a value. Volume 1, replica 2, band 0 gives mix 62 +
  // 101 = 163 and the value 1 + 163/1024.
  return std::ldexp(1. + mix / 1024., -band);
}

std::vector<int> Range(int first, int last) {
  std::vector<int> replicas;
  // An int counter would overflow after last == INT_MAX; this relies on long being wider than int.
  for (long r = first; r <= last; ++r) replicas.push_back(static_cast<int>(r));
  return replicas;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<StoreCase> MakeCases() {
  using G = CaseGeometry;
  std::vector<int> holes;
  for (int r = 0; r < 200; ++r) {
    // Keeps 0, 1, 3, 4 and so on to 58, then resumes at 91, 93, 94: single holes and one wide gap.
    if (r % 3 != 2 && (r < 60 || r > 90)) holes.push_back(r);
  }
  std::vector<int> thousands;
  for (int r = -10000; r <= 10000; r += 1000) thousands.push_back(r);
  std::vector<int> steps;  // too sparse for an array
  for (int r = 0; r < 60; ++r) steps.push_back(r * 3);
  return {
      {"empty", {}},
      {"mesh", {{G::kMesh, Range(0, 255)}}},
      {"mesh-holes", {{G::kMesh, holes}}},
      {"sparse",
       {{G::kA, thousands},
        {G::kB, {-7, 3, 1 << 20, 1 << 30}},
        {G::kC, steps}}},
      {"extremes",
       {{G::kA, {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX}},
        {G::kB, {INT_MIN, INT_MAX}},
        {G::kC, Range(INT_MAX - 63, INT_MAX)},
        {G::kMesh, Join(Range(INT_MIN, INT_MIN + 63), {INT_MAX})}}},
      {"mesh-outliers",
       {{G::kMesh, Join(Join({-1000000}, Range(0, 399)), {1000, INT_MAX})}}},
      {"two-runs", {{G::kA, Join(Range(0, 49), Range(1000, 1199))}}},
      {"volumes",
       {{G::kWorld, {0}},
        {G::kA, Range(0, 15)},
        {G::kB, {5}},
        {G::kC, Range(10, 20)},
        {G::kMesh, Range(-3, 3)},
        {G::kOutside, {0, 1}}}},
  };
}

}  // namespace

CaseGeometry::CaseGeometry(bool countAncestry) : fCounted(countAncestry) {
  // A root without a mother; Outside is placed in it, so Outside has a mother but no path up to
  // the tested world.
  const QnVPhysicalVolume& otherWorld = fWorld.Add("OtherWorld");
  fVolumes[kWorld] = &fWorld.World();
  for (int id = kA; id < kVolumes; ++id) {
    fVolumes[id] =
        &fWorld.Add(kNames[id], id == kOutside ? &otherWorld : &fWorld.World());
  }
}

std::size_t CaseGeometry::AncestryCalls() const {
  // The world's logical volume counts either way; the flag only decides whether the count is
  // passed on.
  return fCounted ? fWorld.WorldLogical().Calls() : 0;
}

const std::vector<StoreCase>& StoreCases() {
  static const std::vector<StoreCase> cases = MakeCases();
  return cases;
}

// GoogleTest parameter names may hold only letters, digits and underscores.
std::string TestName(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::ostream& operator<<(std::ostream& out, const StoreCase& c) {
  return out << c.name;
}

std::ostream& operator<<(std::ostream& out, BandKind kind) {
  switch (kind) {
    case BandKind::kOne:
      return out << "one-band";
    case BandKind::kTen:
      return out << "ten-bands";
    case BandKind::kOwn:
      return out << "own-bands";
    case BandKind::kOdd:
      return out << "odd-bands";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, ImportanceKind kind) {
  return out << (kind == ImportanceKind::kPlain ? "plain" : "odd");
}

std::unique_ptr<QnIStore> MakeImportanceStore(const CaseGeometry& geometry,
                                              const StoreCase& c,
                                              ImportanceKind kind) {
  // Has to live through the registrations below: it takes the reports while it exists, and its
  // destructor puts the previous handler back.
  const RecordingReporter swallowed;
  auto store = std::make_unique<QnIStore>(geometry.World());
  std::uint64_t k = 0;
  for (const auto& [volume, replicas] : c.replicas) {
    for (int r : replicas) {
      double importance = Value(volume, r, 0);
      if (kind == ImportanceKind::kOdd) {
        const double odd[] = {NaNWithPayload(1),
                              NaNWithPayload(k),
                              kInf,
                              -kInf,
                              -1.,
                              -0.,
                              0.,
                              5e-324,
                              importance};
        // k runs on across volumes, so the nine entries take turns over the whole case. Cell 10
        // gets entry 1, a NaN with payload 10; cell 8 gets the plain value.
        importance = odd[k % (sizeof odd / sizeof odd[0])];
      }
      ++k;
      store->AddImportanceGeometryCell(importance, geometry.Cell(volume, r));
    }
  }
  return store;
}

std::unique_ptr<QnWeightWindowStore> MakeWeightWindowStore(
    const CaseGeometry& geometry, const StoreCase& c, BandKind kind) {
  const RecordingReporter swallowed;
  auto store = std::make_unique<QnWeightWindowStore>(geometry.World());
  if (kind == BandKind::kOne) store->SetGeneralUpperEnergyBounds({2.});
  if (kind == BandKind::kTen) {
    store->SetGeneralUpperEnergyBounds(
        {1e-3, 0.01, 0.1, 1., 2., 5., 10., 20., 100., 1e6});
  }
  // One weight is made for each general bound, so this has to match the lengths of the lists
  // above. The own and odd kinds don't use it.
  const int generalBands = kind == BandKind::kOne ? 1 : 10;
  std::uint64_t k = 0;
  for (const auto& [volume, replicas] : c.replicas) {
    for (int r : replicas) {
      const QnGeometryCell cell = geometry.Cell(volume, r);
      std::map<double, double> bands;
      switch (kind) {
        case BandKind::kOne:
        case BandKind::kTen: {
          std::vector<double> weights;
          for (int b = 0; b < generalBands; ++b) {
            weights.push_back(Value(volume, r, b));
          }
          store->AddLowerWeights(cell, weights);
          ++k;
          // Continues the replica loop, not the switch, and so skips the registration with bands
          // below; that is why k is advanced here as well.
          continue;
        }
        case BandKind::kOwn: {
          const auto u = static_cast<std::uint32_t>(r);
          for (std::uint64_t b = 0; b < k % 4; ++b) {
            // The bounds rise by 1.5 from band to band, so no key repeats. Cell k = 3 with replica
            // 3 gets the bounds 2, 3.5 and 5.
            bands[0.5 * static_cast<double>(1 + u % 7 + 3 * b)] =
                Value(volume, r, static_cast<int>(b));
          }
          break;
        }
        case BandKind::kOdd: {
          const double w = Value(volume, r, 0);
          switch (k % 7) {
            case 0:
              break;  // no bands
            case 1:
              // NaN has to be the only key: it compares false with everything, so the map could
              // not order it among others.
              bands = {{kNaN, w}};
              break;
            case 2:
              bands = {{kInf, NaNWithPayload(k)}};
              break;
            case 3:
              bands = {{-kInf, w}};
              break;
            case 4:
              bands = {{1., kInf}, {2., -0.}, {kInf, -kInf}};
              break;
            case 5:
              bands = {{5e-324, NaNWithPayload(7)}, {1e300, w}};
              break;
            default:
              bands = {{-1., -w}, {0., 0.}, {1., w}};
              break;
          }
          break;
        }
      }
      ++k;
      store->AddUpperEboundLowerWeightPairs(cell, bands);
    }
  }
  return store;
}

std::vector<QnGeometryCell> ProbeCells(const CaseGeometry& geometry,
                                       const StoreCase& c) {
  std::vector<QnGeometryCell> cells;
  for (int volume = 0; volume < CaseGeometry::kVolumes; ++volume) {
    // 64-bit elements let r + d pass the int range without overflow before the check drops it, and
    // the set removes the overlaps between neighbours. For the single replica 5 the result is
    // INT_MIN, INT_MIN + 1, -1, 0, 1, 3 to 7, INT_MAX - 1 and INT_MAX.
    std::set<std::int64_t> replicas = {INT_MIN, 0, INT_MAX};
    const auto found = c.replicas.find(volume);
    if (found != c.replicas.end()) {
      replicas.insert({INT_MIN + 1, -1, 1, INT_MAX - 1});
      for (std::int64_t r : found->second) {
        for (std::int64_t d = -2; d <= 2; ++d) {
          if (r + d >= INT_MIN && r + d <= INT_MAX) replicas.insert(r + d);
        }
      }
    }
    for (std::int64_t r : replicas) {
      cells.push_back(geometry.Cell(volume, static_cast<int>(r)));
    }
  }
  return cells;
}

std::vector<double> ProbeEnergies(const std::map<double, double>& bands) {
  std::vector<double> energies = {-kInf, -1., 0., 0.5, 1e300, kInf, kNaN};
  for (const auto& band : bands) {
    // Shows whether a bound belongs to the band below or above it. Infinite and NaN bounds need no
    // special case: below +inf comes the largest finite double, and NaN stays NaN. Repeated
    // energies are kept.
    energies.push_back(std::nextafter(band.first, -kInf));
    energies.push_back(band.first);
    energies.push_back(std::nextafter(band.first, kInf));
  }
  return energies;
}

// Comparing doubles with == would call equal NaNs different and -0.0 the same as 0.
unsigned long long Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace qntest
