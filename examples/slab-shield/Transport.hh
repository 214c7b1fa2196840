#ifndef SLABSHIELD_TRANSPORT_HH
#define SLABSHIELD_TRANSPORT_HH

#include <cstdint>
#include <vector>

#include "Biasing.hh"
#include "Problem.hh"
#include "QnImportanceGenerator.hh"
#include "SlabGeometry.hh"
#include "Tally.hh"

namespace slabshield {

// The most particles one history may start. Past it the importances or
// windows split far too hard for the problem, and the run is refused rather
// than left to exhaust memory.
inline constexpr std::int64_t kMaxParticlesPerHistory = 1000000;

// Follows particles through the layered slab, asking a Biasing what to do at
// every layer crossing and every collision. Draws every random number from
// CLHEP's process-wide engine, as the library does. With a learner, it also
// records every entry into a layer, before the decision there, and every
// transmission as a score.
class Transport {
 public:
  // All must outlive the transport; `learner`, when given, has the world of
  // `geometry`.
  Transport(const Problem& problem, const Biasing& biasing,
            const SlabGeometry& geometry,
            QnImportanceGenerator* learner = nullptr);

  // Follows one source particle and all its progeny and scores them. Throws
  // std::runtime_error when the history exceeds kMaxParticlesPerHistory.
  void RunHistory(Tally& tally);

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
  // Banks copies of a particle that are yet to be followed.
  void Bank(const Particle& particle, int copies, Tally& tally);
  double ScatteredDirection() const;

  const Problem& fProblem;
  const Biasing& fBiasing;
  const SlabGeometry& fGeometry;
  QnImportanceGenerator* fLearner;
  double fLayerThickness;
  std::vector<Particle> fBank;
  std::int64_t fStarted = 0;
};

}  // namespace slabshield

#endif
