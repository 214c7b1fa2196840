/*
 * Plays histories one at a time: RunHistory starts a source particle, Track flies it from face to
 * collision, and Cross and Collide ask the biasing what happens to it. Their answers pass through
 * Decide, which limits and records them, and extra copies go to a bank that RunHistory empties
 * before closing the history. Random numbers are drawn in a fixed sequence, so reordering draws
 * changes the results for a given seed.
 */
#include "Transport.hh"

#include <CLHEP/Random/Random.h>

#include <cmath>

#include "QnNsplit_Weight.hh"

namespace voidbench {

namespace {

// The engine is looked up at each draw, so one installed between histories takes effect at once.
double Flat() { return CLHEP::HepRandom::getTheEngine()->flat(); }

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

Transport::Transport(const Problem& problem, const VoxelMesh& mesh,
                     const Detectors& detectors, const Biasing& biasing,
                     const BiasingParameters& limits, const Learner& learner)
    : fProblem(problem),
      fMesh(mesh),
      fDetectors(detectors),
      fBiasing(biasing),
      fLearner(learner),
      fScatter(problem.ScatteringRatio()),
      fLimit(limits.maxSplit, limits.maxHistoryCopies) {}

// The first draw sets the cosine to the z axis, the second the angle around it. Draws of 0.75 and
// 0.25 give mu = 0.5 and phi = pi / 2, hence the direction (0, 0.866, 0.5).
std::array<double, 3> Transport::IsotropicDirection() const {
  const double mu = 2.0 * Flat() - 1.0;
  const double phi = kTwoPi * Flat();
  const double s = std::sqrt(std::fmax(0.0, 1.0 - mu * mu));
  return {s * std::cos(phi), s * std::sin(phi), mu};
}

void Transport::RunHistory(Tally& tally) {
  fBank.clear();
  fLimit.BeginHistory();
  QnImportanceGenerator* generator = fLearner.generator;
  if (generator) generator->BeginHistory();
  // Uniform in the source region, isotropic.
  const Box& source = fProblem.SourceBox();
  std::array<double, 3> x{};
  for (std::size_t a = 0; a < 3; ++a) {
    x[a] = source.lo[a] + (source.hi[a] - source.lo[a]) * Flat();
  }
  Particle particle{fMesh.Start(x, IsotropicDirection()), 1.0, -1.0,
                    QnImportanceGenerator::kNoEntry};
  // Recorded before any game at birth, so the balance compares against the unit source weight and
  // not the weight after splitting or roulette.
  tally.Source(particle.w);
  tally.Track();
  if (generator) {
    particle.entry =
        generator->Enter(particle.entry, fMesh.Cell(particle.ray.voxel),
                         ParticleEnergy(), particle.w);
  }
  bool alive = true;
  if (fBiasing.PlaysAtBirth(particle.ray.voxel)) {
    const QnNsplit_Weight nw =
        Decide(particle.w, fBiasing.Collide(particle.ray.voxel, particle.w));
    alive = nw.fN > 0;
    particle.w = nw.fW;
    if (alive) Bank(particle, nw.fN - 1, tally);
  }
  if (alive) Track(particle, tally);
  while (!fBank.empty()) {
    // Copied and popped before tracking, because Track can push onto the bank and a reference to
    // its last element could then dangle.
    const Particle next = fBank.back();
    fBank.pop_back();
    Track(next, tally);
  }
  // Reached even when the particle dies at birth, so that history still counts in the means.
  tally.EndHistory();
  if (generator) generator->EndHistory();
}

void Transport::RunHistories(std::int64_t first, std::int64_t last,
                             Tally& tally, const Progress& progress) {
  constexpr std::int64_t kProgressEvery = 1024;
  for (std::int64_t h = first; h < last; ++h) {
    RunHistory(tally);
    // For 2500 histories the calls report 1024, 2048 and, after the loop, 2500.
    if (progress && (h + 1 - first) % kProgressEvery == 0) {
      progress(h + 1 - first);
    }
  }
  if (progress) progress(last - first);
}

void Transport::Track(Particle particle, Tally& tally) {
  while (true) {
    if (particle.tau < 0.0) particle.tau = -std::log(Flat());
    const double sigma = fMesh.Sigma(particle.ray.voxel);
    int axis = 0;
    const double toFace = fMesh.ToFace(particle.ray, axis);
    const double toCollision = particle.tau / sigma;
    if (toCollision < toFace) {
      ScoreFlight(particle, toCollision, tally);
      VoxelMesh::Move(particle.ray, toCollision);
      particle.tau = -1.0;
      if (!Collide(particle, tally)) return;
      continue;
    }
    ScoreFlight(particle, toFace, tally);
    // The optical depth left carries over into the next voxel. With tau = 1.5, sigma = 0.1 per cm
    // and a face 5 cm away, the collision would lie at 15 cm, so the face comes first and tau
    // drops to 1.0.
    particle.tau -= sigma * toFace;
    const int from = particle.ray.voxel;
    switch (fMesh.Pass(particle.ray, toFace, axis)) {
      // A mirrored particle keeps its weight and remaining depth, and no biasing is asked.
      case FaceEvent::kMirrored:
        continue;
      case FaceEvent::kLeft:
        tally.Leak(particle.w);
        return;
      case FaceEvent::kCrossed:
        if (!Cross(particle, from, tally)) return;
        continue;
    }
  }
}

void Transport::ScoreFlight(const Particle& particle, double s, Tally& tally) {
  const double scale = particle.w * fDetectors.FluxPerLength();
  QnImportanceGenerator* generator = fLearner.generator;
  const bool learn = generator && !fLearner.response.empty();
  fDetectors.Visit(particle.ray, s, [&](int d, double length) {
    tally.Score(d, scale * length);
    if (learn) {
      generator->Score(
          particle.entry,
          scale * length * fLearner.response[static_cast<std::size_t>(d)]);
    }
  });
}

bool Transport::Cross(Particle& particle, int from, Tally& tally) {
  tally.Crossing();
  const int to = particle.ray.voxel;
  // Entered before the decision, with the weight as it arrives; copies banked below then carry
  // this entry too.
  if (fLearner.generator) {
    particle.entry = fLearner.generator->Enter(particle.entry, fMesh.Cell(to),
                                               ParticleEnergy(), particle.w);
  }
  const QnNsplit_Weight nw =
      Decide(particle.w, fBiasing.Cross(from, to, particle.w));
  if (nw.fN <= 0) return false;
  // The weight must be set before banking, since the copies take it from the particle. A decision
  // of 3 at weight 0.5 sends this particle on with 0.5 and banks two more like it.
  particle.w = nw.fW;
  Bank(particle, nw.fN - 1, tally);
  return true;
}

bool Transport::Collide(Particle& particle, Tally& tally) {
  const int voxel = particle.ray.voxel;
  const bool implicit = fBiasing.ImplicitCapture(voxel);
  if (implicit) {
    // What the collision removes is absorbed, to the last bit.
    const double survivor = particle.w * fScatter;
    tally.Absorb(particle.w - survivor);
    particle.w = survivor;
    // With nothing left to scatter, the whole weight has already been absorbed and the particle
    // ends here.
    if (!(particle.w > 0.0)) return false;
  } else if (!(Flat() < fScatter)) {
    tally.Absorb(particle.w);
    return false;
  }
  // Drawn before the decision, so copies banked below leave in the same direction and part only
  // through their own flight lengths.
  particle.ray.u = IsotropicDirection();
  if (!implicit) return true;
  const QnNsplit_Weight nw =
      Decide(particle.w, fBiasing.Collide(voxel, particle.w));
  if (nw.fN <= 0) return false;
  particle.w = nw.fW;
  Bank(particle, nw.fN - 1, tally);
  return true;
}

QnNsplit_Weight Transport::Decide(double w, const QnNsplit_Weight& decision) {
  // Limited first and recorded second, so the audit holds what is carried out, not what the
  // biasing asked for.
  const QnNsplit_Weight nw = fLimit.Apply(decision);
  fDecisions.Record(w, nw);
  return nw;
}

void Transport::Bank(const Particle& particle, int copies, Tally& tally) {
  Particle copy = particle;
  // Each copy draws its own depth when tracked; keeping the original's would send it to the same
  // next collision point.
  copy.tau = -1.0;
  for (int i = 0; i < copies; ++i) {
    fBank.push_back(copy);
    tally.Track();
  }
}

}  // namespace voidbench
