#include "QnImportanceGenerator.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <CLHEP/Random/Random.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QnIStore.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnLogicalVolume.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "support/CapturedStream.hh"
#include "support/RecordingReporter.hh"
#include "support/ScriptedEngine.hh"

using qntest::CapturedStream;
using qntest::EngineScope;
using qntest::RecordingReporter;
using qntest::Report;
using qntest::ReporterThrow;

// Found by argument-dependent lookup, so beside the type's own namespace.
static bool operator==(const QnImportanceGenerator::Estimate& a,
                       const QnImportanceGenerator::Estimate& b) {
  const auto same = [](double x, double y) {
    return x == y || (std::isnan(x) && std::isnan(y));
  };
  return a.entries == b.entries && a.histories == b.histories &&
         same(a.weightPerHistory, b.weightPerHistory) &&
         same(a.weightRelativeError, b.weightRelativeError) &&
         same(a.importance, b.importance) &&
         same(a.importanceRelativeError, b.importanceRelativeError);
}

static std::ostream& operator<<(std::ostream& out,
                                const QnImportanceGenerator::Estimate& e) {
  return out << "{entries " << e.entries << ", histories " << e.histories
             << ", W/N " << e.weightPerHistory << " +- "
             << e.weightRelativeError << ", S/W " << e.importance << " +- "
             << e.importanceRelativeError << "}";
}

namespace {

using Entry = QnImportanceGenerator::Entry;
using Estimate = QnImportanceGenerator::Estimate;
using Basis = QnImportanceGenerator::Basis;
constexpr Entry kNoEntry = QnImportanceGenerator::kNoEntry;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Energies in the bands {1, 10}: band 0, band 1, no band.
constexpr double kE0 = 0.5;
constexpr double kE1 = 5;
constexpr double kNoBand = 20;
const std::set<double> kBands{1, 10};

Report Error(const std::string& description) {
  return {"QnImportanceGenerator::Error()", "GeomBias0002", QnFatalError,
          description};
}

// A world holding a slab of layers (slab, k); the vacuum before the slab is
// (world, 0), the one behind it (world, 1).
class Geometry {
 public:
  QnGeometryCell Layer(int k) const { return {fSlab, k}; }
  QnGeometryCell Vacuum(int side) const { return {fWorld, side}; }
  const QnVPhysicalVolume& World() const { return fWorld; }

 private:
  QnLogicalVolume fWorldLV{"World"};
  QnLogicalVolume fSlabLV{"Slab"};
  QnVPhysicalVolume fWorld{"World", fWorldLV};
  QnVPhysicalVolume fSlab{"Slab", fSlabLV, &fWorldLV};
};

template <typename T>
std::string Printed(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Everything the generator tells of layers 0..5 in both bands, and N.
struct Snapshot {
  long histories;
  std::vector<Estimate> estimates;
  bool operator==(const Snapshot& other) const {
    return histories == other.histories && estimates == other.estimates;
  }
};

std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  out << "N = " << s.histories;
  for (const Estimate& e : s.estimates) out << "\n  " << e;
  return out;
}

Snapshot Snap(const QnImportanceGenerator& g, const Geometry& geometry) {
  Snapshot s{g.GetHistories(), {}};
  for (int k = 0; k < 6; ++k) {
    for (double energy : {kE0, kE1}) {
      s.estimates.push_back(g.GetEstimate(geometry.Layer(k), energy));
    }
  }
  return s;
}

// One call of a scripted history. Entries are named by labels: an Enter
// stores the entry it returns under `label` (-1 names kNoEntry) and checks
// it: a fresh entry, or the entry of the label `sameAs`.
constexpr int kFresh = -99;

struct Event {
  enum Kind { kBegin, kEnter, kScore, kEnd } kind;
  int label = -1;
  int from = -1;
  int layer = 0;
  double energy = kE0;
  double value = 0;  // the weight entering, or the score
  int sameAs = kFresh;
};

Event Begin() { return {Event::kBegin}; }
Event End() { return {Event::kEnd}; }
Event In(int label, int from, int layer, double energy, double weight,
         int sameAs = kFresh) {
  return {Event::kEnter, label, from, layer, energy, weight, sameAs};
}
Event Hit(int label, double value) {
  return {Event::kScore, label, -1, 0, 0, value};
}

void Play(QnImportanceGenerator& g, const Geometry& geometry,
          const std::vector<Event>& events) {
  std::map<int, Entry> entries{{-1, kNoEntry}};
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::kBegin:
        g.BeginHistory();
        entries = {{-1, kNoEntry}};
        break;
      case Event::kEnd:
        g.EndHistory();
        break;
      case Event::kScore:
        g.Score(entries.at(e.label), e.value);
        break;
      case Event::kEnter: {
        const Entry from = entries.at(e.from);
        const Entry entry =
            g.Enter(from, geometry.Layer(e.layer), e.energy, e.value);
        if (e.sameAs == kFresh) {
          EXPECT_NE(entry, from) << "entry " << e.label;
          EXPECT_NE(entry, kNoEntry) << "entry " << e.label;
        } else {
          EXPECT_EQ(entry, entries.at(e.sameAs)) << "entry " << e.label;
        }
        entries[e.label] = entry;
        break;
      }
    }
  }
}

// What a region must hold: its entries and, per history that entered it,
// the weight W_h that entered and the score S_h credited to those entries.
struct RegionTruth {
  int layer;
  double energy;
  long entries;
  std::vector<std::pair<double, double>> perHistory;
};

// The estimate of a region over n histories, from its sums over histories.
Estimate Expected(const RegionTruth& truth, long histories) {
  double w = 0, s = 0, w2 = 0, s2 = 0, sw = 0;
  for (const auto& [wh, sh] : truth.perHistory) {
    w += wh;
    s += sh;
    w2 += wh * wh;
    s2 += sh * sh;
    sw += sh * wh;
  }
  const double n = static_cast<double>(histories);
  Estimate e;
  e.entries = truth.entries;
  e.histories = static_cast<long>(truth.perHistory.size());
  e.weightPerHistory = w / n;
  if (w > 0 && histories >= 2) {
    e.weightRelativeError = std::sqrt((n * w2 / (w * w) - 1) / (n - 1));
  }
  if (s > 0) {
    e.importance = s / w;
    if (e.histories >= 2) {
      e.importanceRelativeError = std::sqrt(
          std::max(0.0, s2 / (s * s) + w2 / (w * w) - 2 * sw / (s * w)));
    }
  }
  return e;
}

void ExpectEstimate(const Estimate& found, const Estimate& expected,
                    const std::string& what) {
  const auto near = [&](double f, double x, const char* name) {
    if (std::isinf(x)) {
      EXPECT_EQ(f, x) << what << ": " << name;
    } else {
      EXPECT_NEAR(f, x, 1e-12 * std::max(1.0, std::fabs(x)))
          << what << ": " << name;
    }
  };
  EXPECT_EQ(found.entries, expected.entries) << what;
  EXPECT_EQ(found.histories, expected.histories) << what;
  EXPECT_DOUBLE_EQ(found.weightPerHistory, expected.weightPerHistory) << what;
  near(found.weightRelativeError, expected.weightRelativeError, "rel W/N");
  EXPECT_DOUBLE_EQ(found.importance, expected.importance) << what;
  near(found.importanceRelativeError, expected.importanceRelativeError,
       "rel S/W");
}

// Layers 0, 1, 2 are A, B, C. History 1: the source enters A, crosses into
// B and splits there in two copies of 0.5 that both carry B's entry; one
// enters C and scores; the other goes back into A (a second entry of A on
// the same line), collides there without leaving its band, then into band
// 1, meets an energy in no band, and enters B in band 1 and scores; a
// copy made at its second entry of A collides in A without leaving its
// band (A now the cell last entered from A's band 0) and scores too.
// History 2 scores with no entry and a zero score; history 3 enters
// nothing; history 4 starts two source particles, of which only the
// second's line scores.
const std::vector<Event> kLineage = {
    Begin(),
    In(1, -1, 0, kE0, 1),          // a: A
    In(2, 1, 1, kE0, 1),           // b: B, then split
    In(3, 2, 2, kE0, 0.5),         // c: C
    Hit(3, 0.5),                   // credits c, b, a
    In(4, 2, 0, kE0, 0.5),         // a2: A again
    In(5, 4, 0, kE0, 0.5, 4),      // a collision in A: still a2
    In(6, 4, 0, kE1, 0.5),         // a3: (A, band 1)
    In(7, 6, 0, kNoBand, 0.5, 6),  // in no band: still a3
    In(8, 6, 1, kE1, 0.5),         // b2: (B, band 1)
    Hit(8, 0.125),                 // credits b2, a3, a2, b, a
    In(9, 4, 0, kE0, 0.25, 4),     // a copy's collision in A: still a2
    Hit(4, 0.25),                  // credits a2, b, a
    End(),
    Begin(),
    In(1, -1, 0, kE0, 1),
    Hit(-1, 1),
    Hit(1, 0),
    End(),
    Begin(),
    End(),
    Begin(),
    In(1, -1, 0, kE0, 1),
    In(2, -1, 0, kE0, 1),
    In(3, 2, 1, kE0, 0.25),
    Hit(3, 2),
    End(),
};

// The events of kLineage after its first history.
std::vector<Event>::const_iterator AfterHistory1() {
  return std::find_if(kLineage.begin(), kLineage.end(),
                      [](const Event& e) { return e.kind == Event::kEnd; }) +
         1;
}

// Per entry of history 1: a 0.875, b 0.875, c 0.5, a2 0.375, a3 0.125,
// b2 0.125.
const std::vector<RegionTruth> kLineageTruth = {
    {0, kE0, 5, {{1.5, 1.25}, {1, 0}, {2, 2}}},
    {1, kE0, 2, {{1, 0.875}, {0.25, 2}}},
    {2, kE0, 1, {{0.5, 0.5}}},
    {0, kE1, 1, {{0.5, 0.125}}},
    {1, kE1, 1, {{0.5, 0.125}}},
    {2, kE1, 0, {}},
};

TEST(ImportanceGeneratorTest, ScoresCreditEveryEntryOfTheirLine) {
  RecordingReporter reporter;
  const Geometry geometry;
  QnImportanceGenerator g(geometry.World(), kBands);
  Play(g, geometry, kLineage);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(g.GetHistories(), 4);
  for (const RegionTruth& truth : kLineageTruth) {
    ExpectEstimate(g.GetEstimate(geometry.Layer(truth.layer), truth.energy),
                   Expected(truth, 4),
                   "layer " + std::to_string(truth.layer) + " at " +
                       std::to_string(truth.energy));
  }
  const std::vector<QnGeometryCell> cells{geometry.Layer(0), geometry.Layer(1),
                                          geometry.Layer(2)};
  EXPECT_EQ(g.GetCells(), cells);
}

TEST(ImportanceGeneratorTest, EstimatesOutsideTheRegionsEnteredAreEmpty) {
  RecordingReporter reporter;
  const Geometry geometry;
  QnImportanceGenerator g(geometry.World(), kBands);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), kE0), Estimate{});
  Play(g, geometry, kLineage);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(3), kE0), Estimate{});
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), 10), Estimate{});
  EXPECT_EQ(g.GetEstimate(geometry.Vacuum(0), kE0), Estimate{});
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), kNaN), Estimate{});
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error("GetEstimate() - Energy is NaN.")});
}

TEST(ImportanceGeneratorTest, BandsFollowTheWeightWindowStoresBounds) {
  RecordingReporter reporter;
  const Geometry geometry;
  const QnGeometryCell cell = geometry.Layer(0);
  // Per set of bounds, energy -> the band it lies in, -1 for none.
  const struct {
    std::set<double> bounds;
    std::map<double, int> bands;
  } cases[] = {
      {kBands,
       {{-kInf, 0},
        {0, 0},
        {0.999, 0},
        {1, 1},
        {9.99, 1},
        {10, -1},
        {kInf, -1}}},
      {{1}, {{-kInf, 0}, {0.999, 0}, {1, -1}, {kInf, -1}}},
      {{}, {{-kInf, 0}, {0, 0}, {1e300, 0}, {kInf, 0}}},
  };
  for (const auto& c : cases) {
    QnImportanceGenerator g(geometry.World(), c.bounds);
    std::map<int, long> entries;
    g.BeginHistory();
    for (const auto& [energy, band] : c.bands) {
      const Entry entry = g.Enter(kNoEntry, cell, energy, 1);
      EXPECT_EQ(entry == kNoEntry, band < 0) << energy;
      ++entries[band];
    }
    g.EndHistory();
    for (const auto& [energy, band] : c.bands) {
      EXPECT_EQ(g.GetEstimate(cell, energy).entries,
                band < 0 ? 0 : entries[band])
          << energy;
    }
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST(ImportanceGeneratorTest, HistoriesAllAlikeHaveRelativeErrorsOfZero) {
  // As the source cell of a beam: the same weight in every history, here
  // with the same score. Rounding takes the squared errors below 0.
  RecordingReporter reporter;
  const Geometry geometry;
  for (const long histories : {2L, 3L, 10L, 49L, 100L}) {
    QnImportanceGenerator g(geometry.World());
    for (long h = 0; h < histories; ++h) {
      g.BeginHistory();
      g.Score(g.Enter(kNoEntry, geometry.Layer(0), kE0, 0.7), 0.3);
      g.EndHistory();
    }
    const Estimate e = g.GetEstimate(geometry.Layer(0), kE0);
    EXPECT_EQ(e.weightRelativeError, 0) << histories;
    EXPECT_EQ(e.importanceRelativeError, 0) << histories;
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// Rod model: a slab of thickness L, cross-section 1, scattering ratio c;
// a particle moves along +x or -x and a scattered one goes either way with
// probability 1/2. psi+(x) and psi-(x), the weights per source particle
// crossing x towards +x and -x, solve
//   dpsi+/dx = -psi+ + (c/2)(psi+ + psi-),  -dpsi-/dx = -psi- + (c/2)(...)
// with psi+(0) = 1 and psi-(L) = 0. With a = 1 - c/2, b = c/2 the matrix M
// = [[-a, b], [-b, a]] has M^2 = (1 - c) I = k^2 I, so from the back face,
// y = L - x: psi+ = T (cosh(ky) + a y S(ky)), psi- = T b y S(ky), S(z) =
// sinh(z)/z, and psi+(0) = 1 fixes T. The importance of a particle at x
// heading +x (-x), the transmission it goes on to make, obeys the same
// equations mirrored, x -> L - x: phi+(x) = psi+(L - x), phi-(x) =
// psi-(L - x).
struct RodModel {
  double thickness;
  double scatter;

  static double S(double z) { return z == 0 ? 1 : std::sinh(z) / z; }
  double K() const { return std::sqrt(1 - scatter); }
  double Transmission() const {
    const double l = thickness;
    return 1 / (std::cosh(K() * l) + (1 - scatter / 2) * l * S(K() * l));
  }
  double Forward(double x) const {
    const double y = thickness - x;
    return Transmission() *
           (std::cosh(K() * y) + (1 - scatter / 2) * y * S(K() * y));
  }
  double Backward(double x) const {
    const double y = thickness - x;
    return Transmission() * scatter / 2 * y * S(K() * y);
  }
  // The weight entering the layer [x0, x1] per source particle, through
  // either face, and the importance of a unit of it: each direction's
  // importance weighted by the current that enters that way.
  double Entering(double x0, double x1) const {
    return Forward(x0) + Backward(x1);
  }
  double Importance(double x0, double x1) const {
    return (Forward(x0) * Forward(thickness - x0) +
            Backward(x1) * Backward(thickness - x1)) /
           Entering(x0, x1);
  }
};

// A rod-model transport of its own: a beam on (slab, 0), the transmission
// scored as the weight entering the vacuum behind. With importances, each
// layer crossing plays QnImportanceAlgorithm and the copies carry the entry
// of the particle they came from.
class RodTransport {
 public:
  RodTransport(const Geometry& geometry, int layers, const RodModel& model,
               std::vector<double> importances)
      : fGeometry(geometry),
        fLayers(layers),
        fModel(model),
        fImportances(std::move(importances)) {}

  void RunHistory(QnImportanceGenerator& g) {
    g.BeginHistory();
    Particle source{0, 0.0, 1, 1.0, kNoEntry};
    source.entry = g.Enter(kNoEntry, fGeometry.Layer(0), kE0, 1.0);
    fBank.push_back(source);
    while (!fBank.empty()) {
      const Particle p = fBank.back();
      fBank.pop_back();
      Track(p, g);
    }
    g.EndHistory();
  }

 private:
  struct Particle {
    int layer;
    double x;
    int direction;
    double weight;
    Entry entry;
  };

  static double Flat() { return CLHEP::HepRandom::getTheEngine()->flat(); }

  void Track(Particle p, QnImportanceGenerator& g) {
    const double d = fModel.thickness / fLayers;
    while (true) {
      const double flight = -std::log(Flat());
      const double face = (p.direction > 0 ? p.layer + 1 : p.layer) * d;
      if (std::fabs(face - p.x) <= flight) {
        p.x = face;
        const int next = p.layer + p.direction;
        if (next < 0 || next >= fLayers) {
          const Entry out = g.Enter(p.entry, fGeometry.Vacuum(next < 0 ? 0 : 1),
                                    kE0, p.weight);
          if (next >= fLayers) g.Score(out, p.weight);
          return;
        }
        p.entry = g.Enter(p.entry, fGeometry.Layer(next), kE0, p.weight);
        int copies = 1;
        if (!fImportances.empty()) {
          const QnNsplit_Weight nw = fAlgorithm.Calculate(
              fImportances[p.layer], fImportances[next], p.weight);
          copies = nw.fN;
          p.weight = nw.fW;
        }
        p.layer = next;
        if (copies == 0) return;
        for (int i = 1; i < copies; ++i) fBank.push_back(p);
        continue;
      }
      p.x += p.direction * flight;
      if (Flat() >= fModel.scatter) return;
      p.direction = Flat() < 0.5 ? 1 : -1;
    }
  }

  const Geometry& fGeometry;
  int fLayers;
  RodModel fModel;
  std::vector<double> fImportances;
  QnImportanceAlgorithm fAlgorithm;
  std::vector<Particle> fBank;
};

struct RodCase {
  const char* what;
  std::vector<double> importances;
};

std::ostream& operator<<(std::ostream& out, const RodCase& c) {
  return out << c.what;
}

std::string RodCaseName(const ::testing::TestParamInfo<RodCase>& param) {
  return param.param.what;
}

class RodModelTest : public ::testing::TestWithParam<RodCase> {};

TEST_P(RodModelTest, EstimatesMatchTheExactRodModel) {
  constexpr int kLayers = 4;
  constexpr long kHistories = 20000;
  const RodModel model{4.0, 0.5};
  const Geometry geometry;
  CLHEP::MTwistEngine engine(20240613);
  EngineScope scope(engine);
  QnImportanceGenerator g(geometry.World());
  RodTransport transport(geometry, kLayers, model, GetParam().importances);
  for (long h = 0; h < kHistories; ++h) transport.RunHistory(g);

  const auto expectWithin4Sigma = [](double found, double relativeError,
                                     double exact, const std::string& what) {
    ASSERT_TRUE(std::isfinite(relativeError)) << what;
    EXPECT_LT(relativeError, 0.05) << what;
    EXPECT_NEAR(found, exact, 4 * relativeError * found) << what;
  };
  const double d = model.thickness / kLayers;
  for (int k = 0; k < kLayers; ++k) {
    const std::string what = "layer " + std::to_string(k);
    const Estimate e = g.GetEstimate(geometry.Layer(k), kE0);
    expectWithin4Sigma(e.weightPerHistory, e.weightRelativeError,
                       model.Entering(k * d, (k + 1) * d), what + " W/N");
    expectWithin4Sigma(e.importance, e.importanceRelativeError,
                       model.Importance(k * d, (k + 1) * d), what + " S/W");
  }
  // Behind the slab every unit entering scores itself; before it nothing
  // scores.
  const Estimate behind = g.GetEstimate(geometry.Vacuum(1), kE0);
  expectWithin4Sigma(behind.weightPerHistory, behind.weightRelativeError,
                     model.Transmission(), "behind W/N");
  EXPECT_DOUBLE_EQ(behind.importance, 1);
  EXPECT_NEAR(behind.importanceRelativeError, 0, 1e-6);
  const Estimate before = g.GetEstimate(geometry.Vacuum(0), kE0);
  expectWithin4Sigma(before.weightPerHistory, before.weightRelativeError,
                     model.Backward(0), "before W/N");
  EXPECT_EQ(before.importance, 0);
  EXPECT_EQ(before.importanceRelativeError, kInf);
}

INSTANTIATE_TEST_SUITE_P(AnalogAndSplit, RodModelTest,
                         ::testing::Values(RodCase{"analog", {}},
                                           RodCase{"importance", {1, 2, 4, 8}}),
                         RodCaseName);

TEST(ImportanceGeneratorTest, MergeEqualsOneGeneratorOverTheSameHistories) {
  RecordingReporter reporter;
  const Geometry geometry;
  // A history that the second generator plays first, so that it meets the
  // cells in another order: A, then E from A, which never scores.
  const std::vector<Event> extra = {Begin(), In(1, -1, 0, kE1, 1),
                                    In(2, 1, 4, kE1, 1), End()};
  QnImportanceGenerator all(geometry.World(), kBands);
  Play(all, geometry, kLineage);
  Play(all, geometry, extra);
  QnImportanceGenerator first(geometry.World(), kBands);
  QnImportanceGenerator second(geometry.World(), kBands);
  const auto half = AfterHistory1();
  Play(first, geometry, {kLineage.begin(), half});
  Play(second, geometry, extra);
  Play(second, geometry, {half, kLineage.end()});
  first.Merge(second);
  EXPECT_EQ(Snap(first, geometry), Snap(all, geometry));
  EXPECT_EQ(Printed(first), Printed(all));
  // The pairs too: E takes the importance of A, which it was entered from.
  QnIStore merged(geometry.World());
  QnIStore single(geometry.World());
  first.FillImportances(merged, {}, geometry.Layer(0), Basis::kScores);
  all.FillImportances(single, {}, geometry.Layer(0), Basis::kScores);
  EXPECT_EQ(merged.GetCellImportanceMap(), single.GetCellImportanceMap());
  EXPECT_EQ(single.GetCellImportanceMap().at(geometry.Layer(4)), 1);

  // Histories of a real transport, split between two generators.
  const RodModel model{3.0, 0.5};
  QnImportanceGenerator one(geometry.World());
  QnImportanceGenerator a(geometry.World());
  QnImportanceGenerator b(geometry.World());
  RodTransport transport(geometry, 3, model, {1, 2, 4});
  {
    CLHEP::MTwistEngine engine(7);
    EngineScope scope(engine);
    for (int h = 0; h < 2000; ++h) transport.RunHistory(one);
  }
  {
    CLHEP::MTwistEngine engine(7);
    EngineScope scope(engine);
    for (int h = 0; h < 1000; ++h) transport.RunHistory(a);
    for (int h = 0; h < 1000; ++h) transport.RunHistory(b);
  }
  a.Merge(b);
  EXPECT_EQ(a.GetHistories(), 2000);
  for (int k = 0; k < 3; ++k) {
    const Estimate x = a.GetEstimate(geometry.Layer(k), kE0);
    const Estimate y = one.GetEstimate(geometry.Layer(k), kE0);
    EXPECT_EQ(x.entries, y.entries);
    EXPECT_EQ(x.histories, y.histories);
    EXPECT_NEAR(x.weightPerHistory, y.weightPerHistory, 1e-12);
    EXPECT_NEAR(x.weightRelativeError, y.weightRelativeError, 1e-9);
    EXPECT_NEAR(x.importance, y.importance, 1e-12);
    EXPECT_NEAR(x.importanceRelativeError, y.importanceRelativeError, 1e-9);
  }
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

TEST(ImportanceGeneratorTest, MergeRefusesAnotherWorldOtherBandsAndItself) {
  RecordingReporter reporter;
  const Geometry geometry;
  const Geometry elsewhere;
  QnImportanceGenerator g(geometry.World(), kBands);
  Play(g, geometry, kLineage);
  const Snapshot before = Snap(g, geometry);
  const std::string printed = Printed(g);

  QnImportanceGenerator otherWorld(elsewhere.World(), kBands);
  QnImportanceGenerator otherBands(geometry.World(), {1, 20});
  QnImportanceGenerator noBands(geometry.World());
  QnImportanceGenerator neither(elsewhere.World());
  // Histories 2 to 4, which stay in band 0.
  const std::vector<Event> band0(AfterHistory1(), kLineage.end());
  for (QnImportanceGenerator* other :
       {&otherWorld, &otherBands, &noBands, &neither}) {
    Play(*other, geometry, band0);
  }
  const Report world =
      Error("Merge() - Generator of another world; nothing merged.");
  const Report bands =
      Error("Merge() - Generator of other energy bands; nothing merged.");
  const struct {
    const QnImportanceGenerator* other;
    std::vector<Report> reports;
  } cases[] = {
      {&otherWorld, {world}},
      {&otherBands, {bands}},
      {&noBands, {bands}},
      {&neither, {world, bands}},
      {&g,
       {Error("Merge() - A generator cannot merge itself; nothing merged.")}},
  };
  for (const auto& c : cases) {
    reporter.Clear();
    g.Merge(*c.other);
    EXPECT_EQ(reporter.Reports(), c.reports);
    EXPECT_EQ(Snap(g, geometry), before);
    EXPECT_EQ(Printed(g), printed);
  }
}

TEST(ImportanceGeneratorTest, MergeLeavesOutTheOthersOpenHistory) {
  RecordingReporter reporter;
  const Geometry geometry;
  QnImportanceGenerator g(geometry.World());
  QnImportanceGenerator other(geometry.World());
  other.BeginHistory();
  other.Enter(kNoEntry, geometry.Layer(0), kE0, 1);
  other.EndHistory();
  // The open history enters layer 4 from layer 3, neither of which has
  // sums yet.
  other.BeginHistory();
  other.Enter(other.Enter(kNoEntry, geometry.Layer(3), kE0, 1),
              geometry.Layer(4), kE0, 1);
  g.BeginHistory();
  const Entry mine = g.Enter(kNoEntry, geometry.Layer(1), kE0, 1);
  g.Merge(other);
  g.Score(mine, 1);
  g.EndHistory();
  EXPECT_EQ(g.GetHistories(), 2);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), kE0).entries, 1);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(1), kE0).importance, 1);
  const std::vector<QnGeometryCell> cells{geometry.Layer(1), geometry.Layer(0)};
  EXPECT_EQ(g.GetCells(), cells);
  // Nor a pair of them: the table and the fills know two cells.
  EXPECT_EQ(Printed(g).find("Slab 3"), std::string::npos);
  QnIStore store(geometry.World());
  g.FillImportances(store, {}, geometry.Layer(0), Basis::kPopulation);
  EXPECT_EQ(store.GetCellImportanceMap().size(), 2u);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
}

// A history before the current one, and the current one around a call.
struct Script {
  Entry old = kNoEntry;  // an entry of the history before
  Entry a = kNoEntry;    // the current history's first entry
};

using Step =
    std::function<void(QnImportanceGenerator&, const Geometry&, Script&)>;

void Prefix(QnImportanceGenerator& g, const Geometry& geometry, Script& s) {
  g.BeginHistory();
  s.old = g.Enter(kNoEntry, geometry.Layer(0), kE0, 2);
  g.Score(s.old, 1);
  g.EndHistory();
  g.BeginHistory();
  s.a = g.Enter(kNoEntry, geometry.Layer(0), kE0, 1);
}

void Suffix(QnImportanceGenerator& g, const Geometry& geometry, Script& s) {
  const Entry b = g.Enter(s.a, geometry.Layer(1), kE0, 0.5);
  g.Score(b, 0.25);
  g.Score(s.a, 0.125);
  g.EndHistory();
}

struct FaultCase {
  std::string what;
  Step fault;       // the bad call, and checks of what it returns
  Step equivalent;  // what the call amounts to; none when empty
  std::function<std::vector<Report>(const Script&)> reports;
};

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases;
  const auto fixed = [](std::vector<Report> reports) {
    return [reports](const Script&) { return reports; };
  };
  cases.push_back(
      {"NaN energy",
       [](QnImportanceGenerator& g, const Geometry& geo, Script& s) {
         EXPECT_EQ(g.Enter(s.a, geo.Layer(1), kNaN, 1), s.a);
       },
       {},
       fixed({Error("Enter() - Energy is NaN.")})});
  const std::pair<double, const char*> badWeights[] = {
      {0.0, "0"},    {-0.0, "-0"},    {-1, "-1"},          {kNaN, "nan"},
      {kInf, "inf"}, {-kInf, "-inf"}, {-1e-300, "-1e-300"}};
  for (const auto& [w, text] : badWeights) {
    const double weight = w;
    cases.push_back(
        {std::string("weight ") + text,
         [weight](QnImportanceGenerator& g, const Geometry& geo, Script& s) {
           EXPECT_EQ(g.Enter(s.a, geo.Layer(1), kE0, weight), s.a);
         },
         {},
         fixed({Error(std::string("Enter() - Weight must be a positive finite "
                                  "number: ") +
                      text + ".")})});
  }
  const std::pair<double, const char*> badScores[] = {{-1, "-1"},
                                                      {-kInf, "-inf"},
                                                      {kNaN, "nan"},
                                                      {kInf, "inf"},
                                                      {-1e-300, "-1e-300"}};
  for (const auto& [v, text] : badScores) {
    const double value = v;
    const Report report = Error(
        std::string("Score() - Value must be a finite number of 0 or more: ") +
        text + ".");
    cases.push_back({std::string("score ") + text,
                     [value](QnImportanceGenerator& g, const Geometry&,
                             Script& s) { g.Score(s.a, value); },
                     {},
                     fixed({report})});
    cases.push_back({std::string("score ") + text + " of no entry",
                     [value](QnImportanceGenerator& g, const Geometry&,
                             Script&) { g.Score(kNoEntry, value); },
                     {},
                     fixed({report})});
  }
  // Entries that are not of the current history: one of the history
  // before, one past the table, and numbers no entry has.
  const std::pair<const char*, std::function<Entry(const Script&)>>
      strangers[] = {
          {"an entry of the history before",
           [](const Script& s) { return s.old; }},
          {"an entry past the table", [](const Script& s) { return s.a + 1; }},
          {"-2", [](const Script&) { return Entry{-2}; }},
          {"INT32_MIN", [](const Script&) { return Entry{INT32_MIN}; }},
          {"INT32_MAX", [](const Script&) { return Entry{INT32_MAX}; }},
      };
  for (const auto& [name, stranger] : strangers) {
    const auto entry = stranger;
    const auto notOfThisHistory = [entry](const char* call, const char* then) {
      return [entry, call, then](const Script& s) {
        return std::vector<Report>{
            Error(std::string(call) + " - Entry " + std::to_string(entry(s)) +
                  " is not of the current history; " + then + ".")};
      };
    };
    cases.push_back(
        {std::string("entering from ") + name,
         [entry](QnImportanceGenerator& g, const Geometry& geo, Script& s) {
           const Entry c = g.Enter(entry(s), geo.Layer(2), kE0, 1);
           EXPECT_NE(c, kNoEntry);
           g.Score(c, 1);
         },
         [](QnImportanceGenerator& g, const Geometry& geo, Script&) {
           g.Score(g.Enter(kNoEntry, geo.Layer(2), kE0, 1), 1);
         },
         notOfThisHistory("Enter()", "taken as no entry")});
    cases.push_back({std::string("scoring with ") + name,
                     [entry](QnImportanceGenerator& g, const Geometry&,
                             Script& s) { g.Score(entry(s), 1); },
                     {},
                     notOfThisHistory("Score()", "nothing credited")});
  }
  cases.push_back(
      {"an entry of the history before with a NaN energy",
       [](QnImportanceGenerator& g, const Geometry& geo, Script& s) {
         EXPECT_EQ(g.Enter(s.old, geo.Layer(1), kNaN, 1), kNoEntry);
       },
       {},
       [](const Script& s) {
         return std::vector<Report>{
             Error("Enter() - Entry " + std::to_string(s.old) +
                   " is not of the current history; taken as no entry."),
             Error("Enter() - Energy is NaN.")};
       }});
  cases.push_back(
      {"an entry of the history before with a weight of 0",
       [](QnImportanceGenerator& g, const Geometry& geo, Script& s) {
         EXPECT_EQ(g.Enter(s.old, geo.Layer(1), kE0, 0), kNoEntry);
       },
       {},
       [](const Script& s) {
         return std::vector<Report>{
             Error("Enter() - Entry " + std::to_string(s.old) +
                   " is not of the current history; taken as no entry."),
             Error("Enter() - Weight must be a positive finite number: 0.")};
       }});
  cases.push_back(
      {"scoring NaN with an entry of the history before",
       [](QnImportanceGenerator& g, const Geometry&, Script& s) {
         g.Score(s.old, kNaN);
       },
       {},
       [](const Script& s) {
         return std::vector<Report>{
             Error("Score() - Entry " + std::to_string(s.old) +
                   " is not of the current history; nothing credited."),
             Error("Score() - Value must be a finite number of 0 or more: "
                   "nan.")};
       }});
  cases.push_back(
      {"a history begun inside one",
       [](QnImportanceGenerator& g, const Geometry& geo, Script& s) {
         g.BeginHistory();
         s.a = g.Enter(kNoEntry, geo.Layer(0), kE0, 1);
       },
       [](QnImportanceGenerator& g, const Geometry& geo, Script& s) {
         g.EndHistory();
         g.BeginHistory();
         s.a = g.Enter(kNoEntry, geo.Layer(0), kE0, 1);
       },
       fixed({Error("BeginHistory() - A history is open; it ends first.")})});
  return cases;
}

TEST(ImportanceGeneratorTest, BadCallsAreReportedAndGoOnAsDocumented) {
  RecordingReporter reporter;
  const Geometry geometry;
  for (const FaultCase& c : FaultCases()) {
    QnImportanceGenerator faulty(geometry.World());
    Script fs;
    Prefix(faulty, geometry, fs);
    reporter.Clear();
    c.fault(faulty, geometry, fs);
    EXPECT_EQ(reporter.Reports(), c.reports(fs)) << c.what;
    Suffix(faulty, geometry, fs);

    QnImportanceGenerator equivalent(geometry.World());
    Script es;
    Prefix(equivalent, geometry, es);
    if (c.equivalent) c.equivalent(equivalent, geometry, es);
    Suffix(equivalent, geometry, es);
    EXPECT_EQ(Snap(faulty, geometry), Snap(equivalent, geometry)) << c.what;
    EXPECT_EQ(Printed(faulty), Printed(equivalent)) << c.what;

    // A reporter that throws leaves the generator as it was before the call.
    QnImportanceGenerator omitted(geometry.World());
    Script os;
    Prefix(omitted, geometry, os);
    Suffix(omitted, geometry, os);
    QnImportanceGenerator thrown(geometry.World());
    Script ts;
    Prefix(thrown, geometry, ts);
    reporter.ThrowAlways();
    EXPECT_THROW(c.fault(thrown, geometry, ts), ReporterThrow) << c.what;
    reporter.NeverThrow();
    Suffix(thrown, geometry, ts);
    EXPECT_EQ(Snap(thrown, geometry), Snap(omitted, geometry)) << c.what;
  }
}

TEST(ImportanceGeneratorTest, CallsOutsideAHistoryAreReportedAndDoNothing) {
  RecordingReporter reporter;
  const Geometry geometry;
  QnImportanceGenerator g(geometry.World());
  EXPECT_FALSE(g.IsInHistory());
  EXPECT_EQ(g.Enter(kNoEntry, geometry.Layer(0), kE0, 1), kNoEntry);
  g.Score(kNoEntry, 1);
  g.EndHistory();
  g.BeginHistory();
  EXPECT_TRUE(g.IsInHistory());
  const Entry a = g.Enter(kNoEntry, geometry.Layer(0), kE0, 1);
  g.EndHistory();
  const Snapshot ended = Snap(g, geometry);
  EXPECT_EQ(g.Enter(a, geometry.Layer(1), kE0, 1), kNoEntry);
  g.Score(a, 1);
  g.EndHistory();
  EXPECT_EQ(Snap(g, geometry), ended);
  EXPECT_EQ(g.GetHistories(), 1);
  EXPECT_EQ(reporter.Reports(), (std::vector<Report>{
                                    Error("Enter() - No history is open."),
                                    Error("Score() - No history is open."),
                                    Error("EndHistory() - No history is open."),
                                    Error("Enter() - No history is open."),
                                    Error("Score() - No history is open."),
                                    Error("EndHistory() - No history is open."),
                                }));
}

TEST(ImportanceGeneratorTest, RecordingStopsAtTheBoundOnEntriesOfAHistory) {
  RecordingReporter reporter;
  const Geometry geometry;
  QnImportanceGenerator g(geometry.World());
  EXPECT_EQ(g.GetMaxEntriesPerHistory(),
            QnImportanceGenerator::kMaxEntriesPerHistory);
  g.SetMaxEntriesPerHistory(3);
  // A particle going to and fro between layers 0 and 1.
  g.BeginHistory();
  Entry entry = kNoEntry;
  std::vector<Entry> returned;
  for (int i = 0; i < 6; ++i) {
    entry = g.Enter(entry, geometry.Layer(i % 2), kE0, 1);
    returned.push_back(entry);
  }
  g.Score(entry, 1);
  g.EndHistory();
  EXPECT_EQ(returned[3], returned[2]);
  EXPECT_EQ(returned[5], returned[2]);
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error("Enter() - More than 3 entries in this "
                                      "history; recording stops for it.")});
  // The entries recorded keep their line's scores.
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), kE0).entries, 2);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), kE0).importance, 1);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(1), kE0).entries, 1);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(1), kE0).importance, 1);

  // The next history records again; a new bound holds from the next one.
  reporter.Clear();
  g.BeginHistory();
  g.SetMaxEntriesPerHistory(0);
  entry = kNoEntry;
  for (int i = 0; i < 3; ++i)
    entry = g.Enter(entry, geometry.Layer(i % 2), kE0, 1);
  g.EndHistory();
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), kE0).entries, 4);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});
  g.BeginHistory();
  EXPECT_EQ(g.Enter(kNoEntry, geometry.Layer(0), kE0, 1), kNoEntry);
  g.EndHistory();
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error("Enter() - More than 0 entries in this "
                                      "history; recording stops for it.")});

  g.SetMaxEntriesPerHistory(-5);
  EXPECT_EQ(g.GetMaxEntriesPerHistory(), 0);
  g.SetMaxEntriesPerHistory(LONG_MAX);
  EXPECT_EQ(g.GetMaxEntriesPerHistory(),
            QnImportanceGenerator::kMaxEntriesPerHistory);
}

TEST(ImportanceGeneratorTest, ANaNBandBoundIsReportedAndLeftOut) {
  RecordingReporter reporter;
  const Geometry geometry;
  // A set holds a NaN only alone: it compares equivalent to any other.
  const QnImportanceGenerator g(geometry.World(), std::set<double>{kNaN});
  EXPECT_EQ(g.GetUpperEnergyBounds(), std::set<double>{});
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error(
                "QnImportanceGenerator() - Energy bound is NaN; left out.")});
}

// Two histories over layers A, B, C, E (0, 1, 2, 4) in the bands {1, 10},
// whose estimates the first test of the fills spells out.
const std::vector<Event> kFillScenario = {
    Begin(),
    In(1, -1, 0, kE0, 1),    // A0
    In(2, 1, 1, kE0, 0.5),   // B0
    In(3, 2, 2, kE0, 0.25),  // C0
    Hit(3, 0.25),
    In(4, 1, 0, kE1, 0.5),  // A1: a copy of the source changed band
    Hit(4, 0.5),
    In(5, 4, 2, kE1, 0.125),  // C1
    In(6, 3, 4, kE0, 0.25),   // E0, from C
    End(),
    Begin(),
    In(1, -1, 0, kE0, 1),
    In(2, 1, 1, kE0, 0.5),
    In(3, 2, 2, kE0, 0.25),
    In(4, 1, 0, kE1, 0.5),
    Hit(4, 0.5),
    In(6, 2, 4, kE0, 0.125),  // E0, from B
    End(),
};

class FillTest : public ::testing::Test {
 protected:
  FillTest() { Play(fGenerator, fGeometry, kFillScenario); }

  QnGeometryCell Cell(char name) const {
    return fGeometry.Layer(std::string("ABCDE").find(name));
  }

  // The lower weights of each of the cells A..E, in band order.
  std::map<char, std::vector<double>> Windows(Basis basis, char reference,
                                              double referenceLowerWeight,
                                              double maxRelativeError) const {
    QnWeightWindowStore store(fGeometry.World());
    fGenerator.FillWeightWindows(store, {Cell('D'), Cell('A'), Cell('D')},
                                 Cell(reference), referenceLowerWeight, basis,
                                 maxRelativeError);
    std::map<char, std::vector<double>> windows;
    for (const auto& [cell, bands] : store.GetCellLowerWeightMap()) {
      const char name = "ABCDE"[cell.GetReplicaNumber()];
      std::vector<double> bounds;
      for (const auto& [bound, lower] : bands) {
        bounds.push_back(bound);
        windows[name].push_back(lower);
      }
      EXPECT_EQ(bounds, (std::vector<double>{1, 10}));
    }
    return windows;
  }

  std::map<char, double> Importances(Basis basis, char reference) const {
    QnIStore store(fGeometry.World());
    fGenerator.FillImportances(store, {Cell('D'), Cell('D')}, Cell(reference),
                               basis);
    std::map<char, double> importances;
    for (const auto& [cell, importance] : store.GetCellImportanceMap()) {
      importances["ABCDE"[cell.GetReplicaNumber()]] = importance;
    }
    return importances;
  }

  RecordingReporter fReporter;
  const Geometry fGeometry;
  QnImportanceGenerator fGenerator{fGeometry.World(), kBands};
};

TEST_F(FillTest, TheScenariosEstimates) {
  // Region -> W/N and its relative error, S/W and its relative error.
  const struct {
    char cell;
    double energy;
    double wn, wnError, sw, swError;
  } regions[] = {
      {'A', kE0, 1, 0, 0.625, std::sqrt(0.02)},
      {'B', kE0, 0.5, 0, 0.25, std::sqrt(0.5)},
      {'C', kE0, 0.25, 0, 0.5, std::sqrt(0.5)},
      {'E', kE0, 0.1875, 1.0 / 3, 0, kInf},
      {'A', kE1, 0.5, 0, 1, 0},
      {'B', kE1, 0, kInf, 0, kInf},
      {'C', kE1, 0.0625, 1, 0, kInf},
      {'E', kE1, 0, kInf, 0, kInf},
  };
  for (const auto& r : regions) {
    const Estimate e = fGenerator.GetEstimate(Cell(r.cell), r.energy);
    const std::string what =
        std::string(1, r.cell) + " at " + Printed(r.energy);
    Estimate expected = e;
    expected.weightPerHistory = r.wn;
    expected.weightRelativeError = r.wnError;
    expected.importance = r.sw;
    expected.importanceRelativeError = r.swError;
    ExpectEstimate(e, expected, what);
  }
}

TEST_F(FillTest, WeightWindowsNormalisedOnTheReference) {
  using W = std::map<char, std::vector<double>>;
  const struct {
    const char* what;
    Basis basis;
    char reference;
    double maxRelativeError;
    W windows;
    double referenceLowerWeight = 0.5;
  } cases[] = {
      // Imax(A) = 1, from band 1; B0 and C0 are noisy, the rest has no S/W.
      {"scores",
       Basis::kScores,
       'A',
       0.5,
       {{'A', {0.8, 0.5}},
        {'B', {0, 0}},
        {'C', {0, 0}},
        {'D', {0, 0}},
        {'E', {0, 0}}}},
      {"scores, noise allowed",
       Basis::kScores,
       'A',
       1,
       {{'A', {0.8, 0.5}},
        {'B', {2, 0}},
        {'C', {1, 0}},
        {'D', {0, 0}},
        {'E', {0, 0}}}},
      // C has no sound S/W: the largest of any region, A1's, stands in.
      {"scores, reference without one",
       Basis::kScores,
       'C',
       0.5,
       {{'A', {0.8, 0.5}},
        {'B', {0, 0}},
        {'C', {0, 0}},
        {'D', {0, 0}},
        {'E', {0, 0}}}},
      {"scores, reference of its own",
       Basis::kScores,
       'C',
       1,
       {{'A', {0.4, 0.25}},
        {'B', {1, 0}},
        {'C', {0.5, 0}},
        {'D', {0, 0}},
        {'E', {0, 0}}}},
      // B0's bound, 2e308, is out of range.
      {"scores, bounds out of range",
       Basis::kScores,
       'C',
       1,
       {{'A', {8e307, 5e307}},
        {'B', {0, 0}},
        {'C', {1e308, 0}},
        {'D', {0, 0}},
        {'E', {0, 0}}},
       1e308},
      // Each band on A's W/N in it, 1 and 0.5; C1 is noisy.
      {"population",
       Basis::kPopulation,
       'A',
       0.5,
       {{'A', {0.5, 0.5}},
        {'B', {0.25, 0}},
        {'C', {0.125, 0}},
        {'D', {0, 0}},
        {'E', {0.09375, 0}}}},
      // B has no band 1: its largest W/N, A1's, stands in.
      {"population, reference lacking a band",
       Basis::kPopulation,
       'B',
       0.5,
       {{'A', {1, 0.5}},
        {'B', {0.5, 0}},
        {'C', {0.25, 0}},
        {'D', {0, 0}},
        {'E', {0.1875, 0}}}},
      {"population, noise allowed",
       Basis::kPopulation,
       'B',
       1,
       {{'A', {1, 0.5}},
        {'B', {0.5, 0}},
        {'C', {0.25, 0.0625}},
        {'D', {0, 0}},
        {'E', {0.1875, 0}}}},
      {"population, nothing sound",
       Basis::kPopulation,
       'A',
       -1,
       {{'A', {0, 0}},
        {'B', {0, 0}},
        {'C', {0, 0}},
        {'D', {0, 0}},
        {'E', {0, 0}}}},
      {"population, NaN error bound",
       Basis::kPopulation,
       'A',
       kNaN,
       {{'A', {0, 0}},
        {'B', {0, 0}},
        {'C', {0, 0}},
        {'D', {0, 0}},
        {'E', {0, 0}}}},
  };
  for (const auto& c : cases) {
    const W windows = Windows(c.basis, c.reference, c.referenceLowerWeight,
                              c.maxRelativeError);
    ASSERT_EQ(windows.size(), c.windows.size()) << c.what;
    for (const auto& [cell, lower] : c.windows) {
      ASSERT_EQ(windows.at(cell).size(), lower.size()) << c.what;
      for (std::size_t b = 0; b < lower.size(); ++b) {
        EXPECT_DOUBLE_EQ(windows.at(cell)[b], lower[b])
            << c.what << ", " << cell << " band " << b;
      }
    }
  }
  EXPECT_EQ(fReporter.Reports(), std::vector<Report>{});
}

TEST_F(FillTest, ImportancesNormalisedOnTheReferenceAndNeverZero) {
  using I = std::map<char, double>;
  // Over both bands, S/W is A 0.75, B 0.25, C 0.4 and E has none; W/N is A
  // 1.5, B 0.5, C 0.3125, E 0.1875. E was entered from B and C, D never.
  const struct {
    const char* what;
    Basis basis;
    char reference;
    I importances;
  } cases[] = {
      {"scores",
       Basis::kScores,
       'A',
       {{'A', 1},
        {'B', 1.0 / 3},
        {'C', 0.4 / 0.75},
        {'D', 1},
        {'E', 0.4 / 0.75}}},
      {"scores on B",
       Basis::kScores,
       'B',
       {{'A', 3}, {'B', 1}, {'C', 1.6}, {'D', 3}, {'E', 1.6}}},
      // E never scored: the largest S/W of any cell, A's, stands in.
      {"scores on a reference without one",
       Basis::kScores,
       'E',
       {{'A', 1},
        {'B', 1.0 / 3},
        {'C', 0.4 / 0.75},
        {'D', 1},
        {'E', 0.4 / 0.75}}},
      {"population",
       Basis::kPopulation,
       'A',
       {{'A', 1}, {'B', 3}, {'C', 4.8}, {'D', 8}, {'E', 8}}},
  };
  for (const auto& c : cases) {
    const I importances = Importances(c.basis, c.reference);
    ASSERT_EQ(importances.size(), c.importances.size()) << c.what;
    for (const auto& [cell, importance] : c.importances) {
      EXPECT_DOUBLE_EQ(importances.at(cell), importance)
          << c.what << ", " << cell;
    }
  }
  EXPECT_EQ(fReporter.Reports(), std::vector<Report>{});
}

TEST_F(FillTest, BadFillsAreReportedAndFillNothing) {
  const Report notEmpty =
      Error("FillWeightWindows() - Store is not empty; nothing filled.");
  const Report neverEntered = Error(
      "FillWeightWindows() - Reference cell never entered: Volume name = "
      "Slab, Replica number = 3; nothing filled.");
  const auto badLower = [](const char* text) {
    return Error(
        std::string("FillWeightWindows() - Reference lower weight must be a "
                    "positive finite number: ") +
        text + "; nothing filled.");
  };
  const struct {
    bool full;
    char reference;
    double lower;
    std::vector<Report> reports;
  } cases[] = {
      {true, 'A', 0.5, {notEmpty}},
      {false, 'D', 0.5, {neverEntered}},
      {false, 'A', 0, {badLower("0")}},
      {false, 'A', -1, {badLower("-1")}},
      {false, 'A', kNaN, {badLower("nan")}},
      {false, 'A', kInf, {badLower("inf")}},
      {true, 'D', kNaN, {notEmpty, neverEntered, badLower("nan")}},
  };
  const auto expectRefused = [&] {
    for (const Basis basis : {Basis::kScores, Basis::kPopulation}) {
      for (const auto& c : cases) {
        fReporter.Clear();
        QnWeightWindowStore store(fGeometry.World());
        if (c.full) store.AddUpperEboundLowerWeightPairs(Cell('B'), {{1, 2}});
        fGenerator.FillWeightWindows(store, {}, Cell(c.reference), c.lower,
                                     basis);
        EXPECT_EQ(fReporter.Reports(), c.reports);
        EXPECT_EQ(store.GetCellLowerWeightMap().size(), c.full ? 1u : 0u);
      }
      for (const bool full : {false, true}) {
        fReporter.Clear();
        QnIStore store(fGeometry.World());
        if (full) store.AddImportanceGeometryCell(1, Cell('B'));
        fGenerator.FillImportances(store, {}, Cell(full ? 'A' : 'D'), basis);
        EXPECT_EQ(
            fReporter.Reports(),
            std::vector<Report>{Error(
                full ? "FillImportances() - Store is not empty; nothing "
                       "filled."
                     : "FillImportances() - Reference cell never entered: "
                       "Volume name = Slab, Replica number = 3; nothing "
                       "filled.")});
        EXPECT_EQ(store.GetCellImportanceMap().size(), full ? 1u : 0u);
      }
    }
  };
  expectRefused();
  // D entered only by the open history, which has no sums yet: the same.
  fGenerator.BeginHistory();
  fGenerator.Enter(kNoEntry, Cell('D'), kE0, 1);
  expectRefused();
}

// Volumes that another world holds, and one placed without a mother.
class Strangers {
 public:
  QnGeometryCell Other(int replica) const {
    return {fOther.Layer(0).GetPhysicalVolume(), replica};
  }
  QnGeometryCell Stray(int replica) const { return {fStray, replica}; }
  const QnVPhysicalVolume& OtherWorld() const { return fOther.World(); }

 private:
  const Geometry fOther;
  QnLogicalVolume fStrayLV{"Stray"};
  QnVPhysicalVolume fStray{"Stray", fStrayLV};
};

TEST_F(FillTest, FillsIntoAnotherWorldOrOfCellsOutsideItFillNothing) {
  const Strangers strangers;
  const char* const stray = "Volume name = Stray, Replica number = 7";
  const struct {
    const char* what;
    bool otherWorld;
    std::vector<QnGeometryCell> cells;
    std::string fault;  // after "FillImportances() - "
  } cases[] = {
      {"another world", true, {}, "Store of another world; nothing filled."},
      {"another world, listed cells of it",
       true,
       {strangers.Other(0), strangers.Other(1)},
       "Store of another world; nothing filled."},
      {"a listed cell placed without a mother",
       false,
       {Cell('D'), strangers.Stray(7), strangers.Stray(8)},
       std::string("Cell not in the store's world: ") + stray +
           "; nothing filled."},
      {"a listed cell of another world",
       false,
       {strangers.Other(2)},
       "Cell not in the store's world: Volume name = Slab, Replica number = "
       "2; nothing filled."},
  };
  for (const bool throwing : {false, true}) {
    for (const auto& c : cases) {
      for (const Basis basis : {Basis::kScores, Basis::kPopulation}) {
        const QnVPhysicalVolume& world =
            c.otherWorld ? strangers.OtherWorld() : fGeometry.World();
        fReporter.Clear();
        if (throwing) fReporter.ThrowAlways();
        QnIStore importances(world);
        try {
          fGenerator.FillImportances(importances, c.cells, Cell('A'), basis);
        } catch (const ReporterThrow&) {
        }
        QnWeightWindowStore windows(world);
        try {
          fGenerator.FillWeightWindows(windows, c.cells, Cell('A'), 1, basis);
        } catch (const ReporterThrow&) {
        }
        fReporter.NeverThrow();
        EXPECT_EQ(
            fReporter.Reports(),
            (std::vector<Report>{Error("FillImportances() - " + c.fault),
                                 Error("FillWeightWindows() - " + c.fault)}))
            << c.what;
        EXPECT_TRUE(importances.GetCellImportanceMap().empty()) << c.what;
        EXPECT_TRUE(windows.GetCellLowerWeightMap().empty()) << c.what;
      }
    }
  }
}

TEST(ImportanceGeneratorTest, ACellOutsideTheWorldIsReportedAtItsFirstEntry) {
  RecordingReporter reporter;
  const Geometry geometry;
  const Strangers strangers;
  QnImportanceGenerator g(geometry.World(), kBands);
  for (int h = 0; h < 2; ++h) {
    g.BeginHistory();
    const Entry a = g.Enter(kNoEntry, geometry.Layer(0), kE0, 1);
    const Entry b = g.Enter(a, strangers.Stray(3), kE0, 1);
    const Entry c = g.Enter(b, strangers.Stray(3), kE1, 1);  // known now
    const Entry d = g.Enter(c, strangers.Other(4), kE0, 1);
    g.Score(g.Enter(d, geometry.Layer(1), kE0, 1), 1);
    g.EndHistory();
  }
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{
                Error("Enter() - Cell not in the generator's world: Volume "
                      "name = Stray, Replica number = 3; recorded."),
                Error("Enter() - Cell not in the generator's world: Volume "
                      "name = Slab, Replica number = 4; recorded."),
            }));
  // Recorded: the line goes on through them.
  EXPECT_EQ(g.GetEstimate(strangers.Stray(3), kE1).histories, 2);
  EXPECT_EQ(g.GetEstimate(geometry.Layer(0), kE0).importance, 1);

  // A fill then names the first of them and fills nothing.
  reporter.Clear();
  QnWeightWindowStore store(geometry.World());
  g.FillWeightWindows(store, {}, geometry.Layer(0), 1, Basis::kScores);
  EXPECT_EQ(reporter.Reports(),
            std::vector<Report>{Error(
                "FillWeightWindows() - Cell not in the store's world: Volume "
                "name = Stray, Replica number = 3; nothing filled.")});
  EXPECT_TRUE(store.GetCellLowerWeightMap().empty());

  // A reporter that throws at the first entry leaves nothing recorded.
  QnImportanceGenerator thrown(geometry.World());
  thrown.BeginHistory();
  reporter.ThrowAlways();
  EXPECT_THROW(thrown.Enter(kNoEntry, strangers.Stray(5), kE0, 1),
               ReporterThrow);
  reporter.NeverThrow();
  thrown.EndHistory();
  EXPECT_TRUE(thrown.GetCells().empty());
  EXPECT_EQ(thrown.GetEstimate(strangers.Stray(5), kE0).entries, 0);
}

TEST(ImportanceGeneratorTest, WithoutBandsTheWindowsHaveOneBandUpToInfinity) {
  RecordingReporter reporter;
  const Geometry geometry;
  QnImportanceGenerator g(geometry.World());
  for (int h = 0; h < 2; ++h) {
    g.BeginHistory();
    const Entry a = g.Enter(kNoEntry, geometry.Layer(0), 1e300, 1);
    const Entry b = g.Enter(a, geometry.Layer(1), -1, 0.25);
    g.Score(b, 0.125);
    g.EndHistory();
  }
  QnWeightWindowStore store(geometry.World());
  g.FillWeightWindows(store, {}, geometry.Layer(0), 1, Basis::kScores);
  const QnCellLowerWeightMap expected = {{geometry.Layer(0), {{kInf, 1}}},
                                         {geometry.Layer(1), {{kInf, 0.25}}}};
  EXPECT_EQ(store.GetCellLowerWeightMap(), expected);
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{});

  // A store that has general bounds already reports them and takes the
  // generator's.
  QnWeightWindowStore bounded(geometry.World());
  bounded.SetGeneralUpperEnergyBounds({3});
  g.FillWeightWindows(bounded, {}, geometry.Layer(0), 1, Basis::kPopulation);
  const QnCellLowerWeightMap population = {{geometry.Layer(0), {{kInf, 1}}},
                                           {geometry.Layer(1), {{kInf, 0.25}}}};
  EXPECT_EQ(bounded.GetCellLowerWeightMap(), population);
  const Report alreadySet{
      "QnWeightWindowStore::Error()", "GeomBias0002", QnFatalError,
      "SetGeneralUpperEnergyBounds() - Energy bounds already set."};
  EXPECT_EQ(reporter.Reports(), std::vector<Report>{alreadySet});
}

TEST_F(FillTest, PrinterTabulatesEveryRegionAndSumsUp) {
  std::ostringstream out;
  CapturedStream captured(out);
  out.precision(2);
  out << std::fixed;
  out << fGenerator;
  EXPECT_EQ(
      captured.Text(),
      "QnImportanceGenerator: 2 histories, 4 cells entered; bands: 0: E < 1; "
      "1: 1 <= E < 10\n"
      "cell    band     entries   histories         W/N   rel.err         S/W"
      "   rel.err  flags\n"
      "Slab 0     0           2           2  1.0000e+00    0.0000  6.2500e-01"
      "    0.1414\n"
      "Slab 0     1           2           2  5.0000e-01    0.0000  1.0000e+00"
      "    0.0000\n"
      "Slab 1     0           2           2  5.0000e-01    0.0000  2.5000e-01"
      "    0.7071  S/W noisy\n"
      "Slab 1     1           0           0  0.0000e+00         -  0.0000e+00"
      "         -  W/N none, S/W none\n"
      "Slab 2     0           2           2  2.5000e-01    0.0000  5.0000e-01"
      "    0.7071  S/W noisy\n"
      "Slab 2     1           1           1  6.2500e-02    1.0000  0.0000e+00"
      "         -  W/N noisy, S/W none\n"
      "Slab 4     0           2           2  1.8750e-01    0.3333  0.0000e+00"
      "         -  S/W none\n"
      "Slab 4     1           0           0  0.0000e+00         -  0.0000e+00"
      "         -  W/N none, S/W none\n"
      "regions 8; without an estimate: W/N 2, S/W 4; noisy (relative error "
      "above 0.5): W/N 1, S/W 2\n"
      "worst relative error: W/N 1.0000 (Slab 2, band 1); S/W 0.7071 (Slab "
      "1, band 0)\n"
      "largest ratio of lower weights between regions entered one from the "
      "other: S/W basis 1.6 (Slab 0, band 0 -> Slab 0, band 1); W/N basis "
      "2.67 (Slab 1, band 0 -> Slab 4, band 0)\n");
  EXPECT_TRUE(captured.Flushes().empty());
  EXPECT_EQ(out.precision(), 2);
  EXPECT_EQ(out.flags() & std::ios::floatfield, std::ios::fixed);
}

TEST(ImportanceGeneratorTest, PrinterMarksRatiosAboveFour) {
  const Geometry geometry;
  // Each history played twice. S/W windows of two bands compare, W/N
  // windows only within a band; B in band 1 is entered from A after B in
  // band 0, so Enter knows the cell.
  const struct {
    std::set<double> bounds;
    std::vector<Event> history;
    std::string ratios;
  } cases[] = {
      {{},
       {Begin(), In(1, -1, 0, kE0, 1), In(2, 1, 1, kE0, 0.125), Hit(2, 0.125),
        End()},
       "S/W basis 8 (Slab 0, band 0 -> Slab 1, band 0), above 4; W/N basis 8 "
       "(Slab 0, band 0 -> Slab 1, band 0), above 4\n"},
      {kBands,
       {Begin(), In(1, -1, 0, kE0, 1), In(2, 1, 1, kE0, 1),
        In(3, 1, 1, kE1, 0.125), Hit(3, 0.125), End()},
       "S/W basis 8 (Slab 0, band 0 -> Slab 1, band 1), above 4; W/N basis 1 "
       "(Slab 0, band 0 -> Slab 1, band 0)\n"},
  };
  for (const auto& c : cases) {
    QnImportanceGenerator g(geometry.World(), c.bounds);
    Play(g, geometry, c.history);
    Play(g, geometry, c.history);
    const std::string text = Printed(g);
    EXPECT_NE(text.find(c.ratios), std::string::npos) << text;
  }
  EXPECT_NE(Printed(QnImportanceGenerator(geometry.World()))
                .find("bands: 0: every energy\n"),
            std::string::npos);
}

// The printer's thresholds hold at their values: a relative error of
// exactly 0.5 is not noisy and counts in the ratios, a ratio of exactly 4 is
// not above 4; just above either is.
TEST(ImportanceGeneratorTest, PrinterThresholdsHoldAtExactlyHalfAndFour) {
  const Geometry geometry;
  // Two histories: A entered with weight a, then B from A with weight b,
  // which scores b. B's W/N has relative error |b1 - b2| / (b1 + b2), its
  // S/W none; W/N and S/W of B against A differ by (a1 + a2) / (b1 + b2).
  const struct {
    double a1, a2, b1, b2;
    std::vector<std::string> lines;
  } cases[] = {
      {1,
       1,
       0.375,
       0.125,
       {"Slab 1     0           2           2  2.5000e-01    0.5000  "
        "1.0000e+00    0.0000\n",
        "noisy (relative error above 0.5): W/N 0, S/W 0\n",
        "S/W basis 4 (Slab 0, band 0 -> Slab 1, band 0); W/N basis 4 (Slab "
        "0, band 0 -> Slab 1, band 0)\n"}},
      {1,
       1,
       0.375025,
       0.124975,
       {"    0.5001  1.0000e+00    0.0000  W/N noisy\n",
        "noisy (relative error above 0.5): W/N 1, S/W 0\n",
        "S/W basis 4 (Slab 0, band 0 -> Slab 1, band 0); W/N basis -\n"}},
      {1,
       1.0002,
       0.375,
       0.125,
       {"    0.5000  1.0000e+00    0.0000\n",
        "S/W basis 4 (Slab 0, band 0 -> Slab 1, band 0), above 4; W/N basis 4 "
        "(Slab 0, band 0 -> Slab 1, band 0), above 4\n"}},
  };
  for (const auto& c : cases) {
    QnImportanceGenerator g(geometry.World());
    Play(g, geometry,
         {Begin(), In(1, -1, 0, kE0, c.a1), In(2, 1, 1, kE0, c.b1),
          Hit(2, c.b1), End(), Begin(), In(1, -1, 0, kE0, c.a2),
          In(2, 1, 1, kE0, c.b2), Hit(2, c.b2), End()});
    const std::string text = Printed(g);
    for (const std::string& line : c.lines) {
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
  }
}

}  // namespace
