#ifndef SLABSHIELD_TRANSPORT_HH
#define SLABSHIELD_TRANSPORT_HH

#include <cstdint>
#include <functional>
#include <vector>

#include "Biasing.hh"
#include "Problem.hh"
#include "QnImportanceGenerator.hh"
#include "QnSplitLimit.hh"
#include "QnWeightAudit.hh"
#include "SlabGeometry.hh"
#include "Tally.hh"

namespace slabshield {

// Called now and then during a run with the number of histories done.
using Progress = std::function<void(std::int64_t done)>;

// Follows particles through the layered slab, asking a Biasing what to do at
// every layer crossing and every collision. Every decision passes the split
// limit and is audited before it is carried out. Draws every random number
// from CLHEP's process-wide engine, as the library does. With a learner, it
// also records every entry into a layer, before the decision there, and
// every transmission as a score.
class Transport {
 public:
  // The problem, the biasing and the geometry must outlive the transport;
  // the limits are the parameters' maxSplit and maxHistoryCopies.
  // `learner`, when given, has the world of `geometry`.
  Transport(const Problem& problem, const Biasing& biasing,
            const BiasingParameters& limits, const SlabGeometry& geometry,
            QnImportanceGenerator* learner = nullptr);

  // Follows one source particle and all its progeny and scores them.
  void RunHistory(Tally& tally);
  // Runs `histories` histories; tells `progress`, when set, the histories
  // done, `before` more, every 1024 histories and at the end.
  void RunHistories(Tally& tally, std::int64_t histories, std::int64_t before,
                    const Progress& progress);

  const QnSplitLimit& Limit() const { return fLimit; }
  // Every decision carried out: the weight before it, the copies after it.
  const QnWeightAudit& Decisions() const { return fDecisions; }
  // The decisions that split, rouletted or reweighted a particle: none
  // where the biasing plays no game.
  long Games() const { return fGames; }

 private:
  struct Particle {
    double x;
    double mu;  // direction cosine to the slab normal
    double w;
    int region;
    // The learner's entry, which copies share; kNoEntry without a learner.
    QnImportanceGenerator::Entry entry;
  };

  // Moves the particle flight by flight until it leaves the shield or dies.
  void Track(Particle particle, Tally& tally);
  // The particle stands on the face between its region and `to`. Plays the
  // crossing and banks the copies; true when the particle itself goes on.
  bool Cross(Particle& particle, int to, Tally& tally);
  // The decision to carry out on a particle of weight w: `decision` within
  // the limits, audited.
  QnNsplit_Weight Decide(double w, const QnNsplit_Weight& decision);
  // Banks copies of a particle that are yet to be followed.
  void Bank(const Particle& particle, int copies, Tally& tally);
  double ScatteredDirection() const;

  const Problem& fProblem;
  const Biasing& fBiasing;
  const SlabGeometry& fGeometry;
  QnImportanceGenerator* fLearner;
  double fLayerThickness;
  std::vector<Particle> fBank;
  QnSplitLimit fLimit;
  QnWeightAudit fDecisions;
  long fGames = 0;
};

}  // namespace slabshield

#endif
