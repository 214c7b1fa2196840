/*
 * Plays histories one at a time: the source particle crosses the front face, then Track moves it
 * between faces and collisions until it leaves, is absorbed or is killed. Copies made by splitting
 * wait in fBank, and the history ends once that is empty. Decisions of the biasing go through
 * Decide, so what is audited is what is carried out. Lengths are in mean free paths, as flights
 * are compared with distances directly.
 */
#include "Transport.hh"

#include <CLHEP/Random/Random.h>

#include <cmath>
#include <limits>

#include "QnNsplit_Weight.hh"

namespace slabshield {

namespace {

double Flat() { return CLHEP::HepRandom::getTheEngine()->flat(); }

}  // namespace

Transport::Transport(const Problem& problem, const Biasing& biasing,
                     const BiasingParameters& limits,
                     const SlabGeometry& geometry,
                     QnImportanceGenerator* learner)
    : fProblem(problem),
      fBiasing(biasing),
      fGeometry(geometry),
      fLearner(learner),
      fLayerThickness(problem.LayerThickness()),
      fLimit(limits.maxSplit, static_cast<long>(limits.maxHistoryCopies)) {}

void Transport::RunHistory(Tally& tally) {
  fBank.clear();
  fLimit.BeginHistory();
  if (fLearner) fLearner->BeginHistory();
  // The source particle stands on the front face, in the vacuum before the
  // shield, heading into the first layer.
  Particle source{0.0, 1.0, 1.0, -1, QnImportanceGenerator::kNoEntry};
  tally.Source(source.w);
  tally.Track();
  // Entering the shield is an ordinary crossing, so boundary 0 scores and the biasing may already
  // split or kill here.
  if (Cross(source, 0, tally)) Track(source, tally);
  // Last in, first out: the newest copy is followed to its end first. It is taken off the bank
  // before Track, which may add more.
  while (!fBank.empty()) {
    const Particle particle = fBank.back();
    fBank.pop_back();
    Track(particle, tally);
  }
  tally.EndHistory();
  if (fLearner) fLearner->EndHistory();
}

void Transport::RunHistories(Tally& tally, std::int64_t histories,
                             std::int64_t before, const Progress& progress) {
  constexpr std::int64_t kProgressEvery = 1024;
  for (std::int64_t i = 0; i < histories; ++i) {
    RunHistory(tally);
    // With 2500 histories and before = 0 this reports 1024 and 2048, and the call after the loop
    // 2500.
    if (progress && (i + 1) % kProgressEvery == 0) progress(before + i + 1);
  }
  if (progress) progress(before + histories);
}

void Transport::Track(Particle particle, Tally& tally) {
  const double c = fProblem.scatter;
  while (true) {
    // Flat() lies strictly inside (0, 1), so the flight is finite.
    const double flight = -std::log(Flat());
    // Distance is measured along the flight: in layer 3 of thickness 2, x = 7 and mu = -0.5 give
    // face 6 and toFace 2. With mu = 0 it stays infinite and the particle collides in its layer.
    const int layer = particle.region;
    double face = 0.0;
    double toFace = std::numeric_limits<double>::infinity();
    if (particle.mu > 0.0) {
      face = (layer + 1) * fLayerThickness;
      toFace = (face - particle.x) / particle.mu;
    } else if (particle.mu < 0.0) {
      face = layer * fLayerThickness;
      toFace = (face - particle.x) / particle.mu;
    }
    // Past a face the flight is drawn afresh: exponential flights have no
    // memory, and every copy made at the face needs its own.
    if (toFace <= flight) {
      // Set to the face itself, so that no rounding of the flight leaves x beside it.
      particle.x = face;
      if (!Cross(particle, particle.mu > 0.0 ? layer + 1 : layer - 1, tally)) {
        return;
      }
      continue;
    }
    particle.x += particle.mu * flight;

    const bool implicit = fBiasing.ImplicitCapture(particle.region);
    if (implicit) {
      // What the collision removes is absorbed, to the last bit.
      const double survivor = particle.w * c;
      // A weight of 0.5 with c = 0.8 leaves about 0.4 and scores about 0.1.
      tally.Absorb(particle.w - survivor);
      particle.w = survivor;
      if (!(particle.w > 0.0)) return;
    } else if (Flat() < 1.0 - c) {
      // Analog capture takes the whole weight with probability 1 - c, the same on average as
      // implicit capture.
      tally.Absorb(particle.w);
      return;
    }
    particle.mu = ScatteredDirection();
    // Only implicit capture lowers the weight in a collision, and only then is the biasing asked
    // here.
    if (implicit) {
      const QnNsplit_Weight nw =
          Decide(particle.w, fBiasing.Collide(particle.region, particle.w));
      if (nw.fN <= 0) return;
      particle.w = nw.fW;
      Bank(particle, nw.fN - 1, tally);
    }
  }
}

bool Transport::Cross(Particle& particle, int to, Tally& tally) {
  const int from = particle.region;
  // Scored with the arriving weight, before the decision can change it.
  if (to > from) tally.CrossForward(to, particle.w);
  // The vacuum regions are left, never entered: the transmission scores
  // with the entry of the last layer.
  if (fLearner && to >= 0 && to < fProblem.layers) {
    particle.entry = fLearner->Enter(particle.entry, fGeometry.Cell(to),
                                     BeamEnergy(), particle.w);
  }
  const QnNsplit_Weight nw =
      Decide(particle.w, fBiasing.Cross(from, to, particle.w));
  if (nw.fN <= 0) return false;
  if (to >= fProblem.layers) {
    // All copies would leave at once, so their total weight is scored here and none is banked.
    tally.Transmit(nw.fN * nw.fW);
    if (fLearner) fLearner->Score(particle.entry, nw.fN * nw.fW);
    return false;
  }
  if (to < 0) {
    tally.Reflect(nw.fN * nw.fW);
    return false;
  }
  // Region and weight are set before banking, so the copies start in the new layer with the new
  // weight. With fN = 3, two are banked and this one goes on.
  particle.region = to;
  particle.w = nw.fW;
  Bank(particle, nw.fN - 1, tally);
  return true;
}

QnNsplit_Weight Transport::Decide(double w, const QnNsplit_Weight& decision) {
  const QnNsplit_Weight nw = fLimit.Apply(decision);
  // Audits the decision after the limit, the one the caller carries out.
  fDecisions.Record(w, nw);
  if (nw.fN != 1 || nw.fW != w) ++fGames;
  return nw;
}

void Transport::Bank(const Particle& particle, int copies, Tally& tally) {
  for (int i = 0; i < copies; ++i) {
    fBank.push_back(particle);
    // Copies count as tracked when banked; the original was counted earlier.
    tally.Track();
  }
}

double Transport::ScatteredDirection() const {
  // A rod allows only forward and backward, equally likely; otherwise the cosine is uniform
  // between -1 and 1, which is isotropic: 0.25 gives -0.5.
  if (fProblem.model == Model::kRod) return Flat() < 0.5 ? 1.0 : -1.0;
  return 2.0 * Flat() - 1.0;
}

}  // namespace slabshield
