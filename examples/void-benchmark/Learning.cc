#include "Learning.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <set>
#include <utility>

#include "QnImportanceGenerator.hh"
#include "Tally.hh"
#include "ThreadBiasings.hh"

namespace voidbench {

const char* AimName(Aim aim) {
  return aim == Aim::kScores ? "scores" : "population";
}

double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

namespace {

// A learnt value further than this factor from its neighbours' is a spike.
constexpr double kSpike = 10.0;
// Learnt S/W windows stay within these factors of the even population's:
// down to a hundredth of it (a voxel up to 100 times as important, which the
// deep shield beside a duct's end needs) and up to 10 times it (a short
// run's S/W that makes a region look unimportant would roulette away the
// particles that reach the faint detectors, and the next run never learns
// better there).
constexpr double kSplitReach = 100.0;
constexpr double kRouletteReach = 10.0;
// Learnt S/W importances stay within this factor of the even population's.
constexpr double kImportanceReach = 10.0;

// The game of the run before's windows or importances, one for each of
// `threads` threads, looked up in a read-only table (constant time on the
// voxel mesh).
std::vector<std::unique_ptr<Biasing>> Games(Method method,
                                            const VoxelMesh& mesh,
                                            const BiasingParameters& biasing,
                                            Learnt& learnt, int threads) {
  Played played;
  if (method == Method::kWeightWindow && learnt.windows) {
    played.windows = std::move(learnt.windows);
  } else if (method == Method::kImportance && learnt.importances) {
    played.importances = std::move(learnt.importances);
  } else {
    method = Method::kAnalog;
  }
  return MakeThreadBiasings(method, mesh, biasing, std::move(played), threads,
                            true);
}

int VoxelsEstimated(const QnImportanceGenerator& generator,
                    const VoxelMesh& mesh, bool byScores, double maxError) {
  int estimated = 0;
  for (int v = 0; v < mesh.Voxels(); ++v) {
    const QnImportanceGenerator::Estimate e =
        generator.GetEstimate(mesh.Cell(v), ParticleEnergy());
    const double error =
        byScores ? e.importanceRelativeError : e.weightRelativeError;
    if (error <= maxError) ++estimated;
  }
  return estimated;
}

// Per voxel, S/W where it was estimated (a value above 0 in `scores`) and
// elsewhere the W/N value of `population` times the median ratio of the
// two over the voxels that have both: a particle that strays where S/W is
// unknown meets a window that keeps the population even, on the scale of
// the S/W windows. S/W is kept within [even / below, even * above] of that
// even value.
std::vector<double> Blend(const std::vector<double>& scores,
                          const std::vector<double>& population, double below,
                          double above) {
  std::vector<double> ratios;
  for (std::size_t v = 0; v < scores.size(); ++v) {
    if (scores[v] > 0.0 && population[v] > 0.0) {
      ratios.push_back(scores[v] / population[v]);
    }
  }
  double scale = 1.0;
  if (!ratios.empty()) {
    const auto middle =
        ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    scale = *middle;
  }
  std::vector<double> blended(scores.size());
  for (std::size_t v = 0; v < scores.size(); ++v) {
    const double even = scale * population[v];
    blended[v] = scores[v] > 0.0 && even > 0.0
                     ? std::clamp(scores[v], even / below, even * above)
                     : (scores[v] > 0.0 ? scores[v] : even);
  }
  return blended;
}

// Replaces every value that lies more than `factor` from the median of its
// face neighbours by that median: S/W estimated from a short run has
// isolated spikes, a voxel that one lucky line made look far more or less
// important than the voxels around it, and such a spike splits or kills
// every particle that passes.
std::vector<double> Despiked(const std::vector<double>& values,
                             const VoxelMesh& mesh, double factor) {
  std::vector<double> result = values;
  std::vector<double> around;
  for (int v = 0; v < mesh.Voxels(); ++v) {
    const double value = values[static_cast<std::size_t>(v)];
    if (!(value > 0.0)) continue;
    const std::array<int, 3> at = mesh.Indices(v);
    around.clear();
    for (int axis = 0; axis < 3; ++axis) {
      for (int step : {-1, 1}) {
        std::array<int, 3> next = at;
        next[static_cast<std::size_t>(axis)] += step;
        if (next[static_cast<std::size_t>(axis)] < 0 ||
            next[static_cast<std::size_t>(axis)] >=
                mesh.Counts()[static_cast<std::size_t>(axis)]) {
          continue;
        }
        const double n = values[static_cast<std::size_t>(
            mesh.Index(next[0], next[1], next[2]))];
        if (n > 0.0) around.push_back(n);
      }
    }
    if (around.size() < 2) continue;
    std::sort(around.begin(), around.end());
    const std::size_t half = around.size() / 2;
    const double median = around.size() % 2 == 1
                              ? around[half]
                              : std::sqrt(around[half - 1] * around[half]);
    if (value > factor * median || value * factor < median) {
      result[static_cast<std::size_t>(v)] = median;
    }
  }
  return result;
}

// Scales the lower weights so that the median over the source voxels is
// `sourceLower`: source particles are born at the survival weight, however
// noisy the estimate of any one voxel.
void Normalise(std::vector<double>& lower, const VoxelMesh& mesh,
               double sourceLower) {
  std::vector<double> source;
  for (int v = 0; v < mesh.Voxels(); ++v) {
    const double value = lower[static_cast<std::size_t>(v)];
    if (mesh.RegionOf(v) == Region::kSource && value > 0.0) {
      source.push_back(value);
    }
  }
  if (source.empty()) return;
  const auto middle =
      source.begin() + static_cast<std::ptrdiff_t>(source.size() / 2);
  std::nth_element(source.begin(), middle, source.end());
  const double scale = sourceLower / *middle;
  for (double& value : lower) value *= scale;
}

// Takes the windows out of the voids' voxels. Copies of a particle in a
// void fly its line to the wall, as good as never scattered or absorbed on
// the way, so a split there multiplies the work until the wall without
// making the lines differ; the particle meets the window of the first voxel
// beyond instead.
void WithoutVoidWindows(std::vector<double>& lower, const VoxelMesh& mesh) {
  for (int v = 0; v < mesh.Voxels(); ++v) {
    if (mesh.RegionOf(v) == Region::kVoid) {
      lower[static_cast<std::size_t>(v)] = 0.0;
    }
  }
}

std::vector<double> LowerWeights(const QnWeightWindowStore& store,
                                 const VoxelMesh& mesh) {
  std::vector<double> lower;
  for (int v = 0; v < mesh.Voxels(); ++v) {
    lower.push_back(store.GetLowerWeight(mesh.Cell(v), ParticleEnergy()));
  }
  return lower;
}

std::unique_ptr<QnWeightWindowStore> WindowStore(
    const VoxelMesh& mesh, const std::vector<double>& lower) {
  auto store = std::make_unique<QnWeightWindowStore>(mesh.World());
  store->SetGeneralUpperEnergyBounds({UpperEnergyBound()});
  for (int v = 0; v < mesh.Voxels(); ++v) {
    store->AddLowerWeights(mesh.Cell(v), {lower[static_cast<std::size_t>(v)]});
  }
  return store;
}

}  // namespace

Learnt Learn(Method method, const Problem& problem, const VoxelMesh& mesh,
             const Detectors& scored, const BiasingParameters& biasing,
             const LearningParameters& learning, const Streams& streams,
             const Spread& spread, const Progress& progress) {
  const std::vector<QnGeometryCell> cells = mesh.Cells();
  const QnGeometryCell reference = mesh.Cell(0);
  Learnt learnt;
  // The response of the S/W runs, fixed once set so that their sums add up.
  std::vector<double> response;
  std::unique_ptr<QnImportanceGenerator> scores;
  std::int64_t done = 0;
  const int iterations = learning.iterations < 1 ? 1 : learning.iterations;
  for (int run = 0; run < iterations; ++run) {
    const double start = CpuSeconds();
    LearningRun record;
    record.byScores = learning.aim == Aim::kScores && !response.empty();
    const std::vector<std::unique_ptr<Biasing>> games =
        Games(method, mesh, biasing, learnt, spread.threads);
    Sums sums = PlayRun(
        {problem, mesh, scored, biasing, games, true,
         record.byScores ? response : std::vector<double>{}},
        {learning.histories, learning.seconds},
        {streams.seed, streams.first + static_cast<std::uint64_t>(done)},
        spread, true, [&](std::int64_t n) {
          if (progress) progress(done + n);
        });
    QnImportanceGenerator& generator = *sums.generator;
    const Tally& tally = sums.tally;
    record.histories = tally.Histories();
    done += record.histories;

    // The detectors this run estimated; once it estimated all of them, or
    // before the last run at the latest, the inverse of each one's flux
    // becomes the response (a detector not estimated is weighted as the
    // faintest one that was, as it is likely fainter still).
    record.detectorsEstimated = 0;
    double faintest = 0.0;
    std::vector<double> flux;
    for (const Accumulator& accumulator : tally.Flux()) {
      const Estimate e = accumulator.Result(tally.Histories());
      const bool sound =
          e.mean > 0.0 && e.RelativeError() <= learning.maxResponseError;
      if (sound) {
        ++record.detectorsEstimated;
        if (faintest == 0.0 || e.mean < faintest) faintest = e.mean;
      }
      flux.push_back(sound ? e.mean : 0.0);
    }
    // At the latest two runs before the end, so that at least two S/W runs
    // are merged (one short run's S/W alone is too noisy).
    const bool lastChance = run + 3 >= iterations;
    if (response.empty() && faintest > 0.0 &&
        (record.detectorsEstimated == scored.Count() || lastChance)) {
      for (double f : flux) {
        response.push_back(
            std::pow(f > 0.0 ? f : faintest, -learning.responsePower));
      }
    }

    // S/W from every S/W run so far: the importance does not depend on the
    // game played, so their sums add up. W/N from this run alone.
    if (record.byScores) {
      if (scores) {
        scores->Merge(generator);
      } else {
        scores = std::make_unique<QnImportanceGenerator>(
            mesh.World(), std::set<double>{UpperEnergyBound()});
        scores->Merge(generator);
      }
    }
    const QnImportanceGenerator& source = record.byScores ? *scores : generator;
    const QnImportanceGenerator::Basis basis =
        record.byScores ? QnImportanceGenerator::Basis::kScores
                        : QnImportanceGenerator::Basis::kPopulation;
    const double referenceLower = 1.0 / biasing.survivalFactor;
    if (method == Method::kImportance) {
      auto importances = std::make_unique<QnIStore>(mesh.World());
      source.FillImportances(*importances, cells, reference, basis);
      if (record.byScores) {
        // S/W where sound, else the W/N importances of this run.
        QnIStore population(mesh.World());
        generator.FillImportances(population, cells, reference,
                                  QnImportanceGenerator::Basis::kPopulation);
        std::vector<double> byScores;
        std::vector<double> byPopulation;
        for (int v = 0; v < mesh.Voxels(); ++v) {
          const QnImportanceGenerator::Estimate e =
              source.GetEstimate(mesh.Cell(v), ParticleEnergy());
          byScores.push_back(e.importanceRelativeError <=
                                     learning.maxRelativeError
                                 ? importances->GetImportance(mesh.Cell(v))
                                 : 0.0);
          byPopulation.push_back(population.GetImportance(mesh.Cell(v)));
        }
        const std::vector<double> blended = Despiked(
            Blend(byScores, byPopulation, kImportanceReach, kImportanceReach),
            mesh, kSpike);
        importances = std::make_unique<QnIStore>(mesh.World());
        for (int v = 0; v < mesh.Voxels(); ++v) {
          importances->AddImportanceGeometryCell(
              blended[static_cast<std::size_t>(v)], mesh.Cell(v));
        }
      }
      learnt.importances = std::move(importances);
    } else {
      QnWeightWindowStore windows(mesh.World());
      source.FillWeightWindows(windows, cells, reference, referenceLower, basis,
                               learning.maxRelativeError);
      std::vector<double> lower = LowerWeights(windows, mesh);
      if (record.byScores) {
        QnWeightWindowStore population(mesh.World());
        generator.FillWeightWindows(population, cells, reference,
                                    referenceLower,
                                    QnImportanceGenerator::Basis::kPopulation,
                                    learning.maxRelativeError);
        lower = Despiked(Blend(lower, LowerWeights(population, mesh),
                               kSplitReach, kRouletteReach),
                         mesh, kSpike);
        Normalise(lower, mesh, referenceLower);
        WithoutVoidWindows(lower, mesh);
      }
      learnt.windows = WindowStore(mesh, lower);
    }
    record.voxelsEstimated = VoxelsEstimated(source, mesh, record.byScores,
                                             learning.maxRelativeError);
    record.cpuSeconds = CpuSeconds() - start;
    learnt.runs.push_back(record);
  }
  return learnt;
}

}  // namespace voidbench
