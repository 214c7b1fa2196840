#ifndef VOIDBENCH_TRANSPORT_HH
#define VOIDBENCH_TRANSPORT_HH

#include <cstdint>
#include <functional>
#include <vector>

#include "Biasing.hh"
#include "Detectors.hh"
#include "Problem.hh"
#include "QnImportanceGenerator.hh"
#include "QnSplitLimit.hh"
#include "QnWeightAudit.hh"
#include "Tally.hh"
#include "VoxelMesh.hh"

namespace voidbench {

// Called now and then during a run with the number of histories done.
using Progress = std::function<void(std::int64_t done)>;

// What a learning run records besides the tallies: a generator with the
// mesh's world and, per detector, the response its scores are weighted by
// (empty: no scores, the population only).
struct Learner {
  QnImportanceGenerator* generator = nullptr;
  std::vector<double> response;
};

// Follows source particles through the voxel mesh, face by face, asking a
// Biasing what to do at every face crossed, at birth and at every
// collision. Every decision passes the split limit and is audited before it
// is carried out. Draws every random number from CLHEP's process-wide
// engine, as the library does. All its mutable state is its own, so that
// transports of their own can run on several threads.
class Transport {
 public:
  // Everything given must outlive the transport.
  Transport(const Problem& problem, const VoxelMesh& mesh,
            const Detectors& detectors, const Biasing& biasing,
            const BiasingParameters& limits, const Learner& learner = {});

  // Follows one source particle and all its progeny and scores them.
  void RunHistory(Tally& tally);
  // Runs the histories [first, last) into `tally`; tells `progress`, when
  // set, the histories done (counting from `first`) every 1024 and at the
  // end.
  void RunHistories(std::int64_t first, std::int64_t last, Tally& tally,
                    const Progress& progress = {});

  const QnSplitLimit& Limit() const { return fLimit; }
  // Every decision carried out: the weight before it, the copies after it.
  const QnWeightAudit& Decisions() const { return fDecisions; }

 private:
  struct Particle {
    Ray ray;
    double w;
    // The optical depth left to the next collision; negative: to be drawn.
    double tau;
    QnImportanceGenerator::Entry entry;
  };

  void Track(Particle particle, Tally& tally);
  // Scores the flight of length s from the particle's position.
  void ScoreFlight(const Particle& particle, double s, Tally& tally);
  // Plays the crossing into the particle's new voxel, from `from`, and banks
  // the copies; true when the particle itself goes on.
  bool Cross(Particle& particle, int from, Tally& tally);
  // A collision at the particle's position; true when it goes on.
  bool Collide(Particle& particle, Tally& tally);
  QnNsplit_Weight Decide(double w, const QnNsplit_Weight& decision);
  void Bank(const Particle& particle, int copies, Tally& tally);
  std::array<double, 3> IsotropicDirection() const;

  const Problem& fProblem;
  const VoxelMesh& fMesh;
  const Detectors& fDetectors;
  const Biasing& fBiasing;
  Learner fLearner;
  double fScatter;
  std::vector<Particle> fBank;
  QnSplitLimit fLimit;
  QnWeightAudit fDecisions;
};

}  // namespace voidbench

#endif
