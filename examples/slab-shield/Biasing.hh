#ifndef SLABSHIELD_BIASING_HH
#define SLABSHIELD_BIASING_HH

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

#include "Problem.hh"
#include "QnNsplit_Weight.hh"
#include "SlabGeometry.hh"

class QnWeightWindowStore;

namespace slabshield {

// What a method does to a particle at a layer crossing and at a collision.
// Each answer says how many particles of which weight go on.
class Biasing {
 public:
  virtual ~Biasing();

  // A particle of weight w crosses from region `from` into region `to`.
  virtual QnNsplit_Weight Cross(int from, int to, double w) const = 0;

  // True when collisions in the region never absorb but multiply the
  // weight by c (implicit capture); Collide then decides on the surviving
  // weight.
  virtual bool ImplicitCapture(int region) const;
  virtual QnNsplit_Weight Collide(int region, double w) const;

  // Writes the importances or windows the method plays with as a biasing
  // file (QnBiasingFile.hh); writes nothing for a method without.
  virtual void WriteFile(std::ostream& out) const;

  // The lower bound of each layer's window at the beam energy (0: none);
  // empty for a method without windows.
  virtual std::vector<double> LayerLowerWeights() const;
};

// Importances and windows that replace the ones derived from the
// parameters: one entry per region, -1 .. N, or none. A region's windows map
// upper energy bounds to lower weights, as a QnWeightWindowStore does.
struct GivenBiasing {
  std::vector<double> importances;
  std::vector<std::map<double, double>> windows;
  // Generator sums files, checked, that the generated method's last
  // learning run adds to its own (BiasingFiles.hh).
  std::vector<std::string> sums;
};

// The particle energy of the monoenergetic beam and the upper bound of the
// weight windows' one energy group, in CLHEP units.
double BeamEnergy();
double UpperEnergyBound();

// analog: no game at all. importance: a QnIStore of one importance per
// layer and a QnImportanceAlgorithm at every crossing. weight-window: a
// QnWeightWindowStore of one lower weight per layer and a
// QnWeightWindowAlgorithm at every crossing and every collision, with
// implicit capture. Both vacuum regions take the importance and window of
// the layer next to them, unless `given` holds the importances or windows of
// every region. generated, whose windows must be learnt first, gets
// analog's. `geometry` must outlive the result.
std::unique_ptr<Biasing> MakeBiasing(Method method,
                                     const SlabGeometry& geometry,
                                     const BiasingParameters& parameters,
                                     const GivenBiasing& given = {});

// The weight-window method's game on windows of any origin: `windows`
// must know every cell of `geometry` and have the band of BeamEnergy().
// Implicit capture only where a window is, whose roulette ends the light
// particles; a region without one (lower bound 0) collides as analog does,
// or its particles would live on with ever smaller weights.
std::unique_ptr<Biasing> MakeWeightWindowBiasing(
    const SlabGeometry& geometry, const BiasingParameters& parameters,
    std::unique_ptr<QnWeightWindowStore> windows);

// Makes the windows of a weight-window game, each call a new store.
using WindowsMaker = std::function<std::unique_ptr<QnWeightWindowStore>()>;

// One biasing for each of `threads` threads, each with algorithm objects of
// its own. With `sharedTables`, the windows or importances are made once and
// looked up, read-only, in one QnWeightWindowTable or QnImportanceTable
// that every thread's biasing shares, each through a QnTableCursor of its
// own; otherwise every thread has stores of its own (a store's lookups move
// its cached position). The answers are the stores' either way, bit for
// bit. The result's first biasing writes the file of the one store.
std::vector<std::unique_ptr<Biasing>> MakeBiasings(
    Method method, const SlabGeometry& geometry,
    const BiasingParameters& parameters, const GivenBiasing& given, int threads,
    bool sharedTables);
// The weight-window method's game, as MakeWeightWindowBiasing's, on the
// windows `windows` makes: called once per thread, or once for the shared
// table.
std::vector<std::unique_ptr<Biasing>> MakeWeightWindowBiasings(
    const SlabGeometry& geometry, const BiasingParameters& parameters,
    const WindowsMaker& windows, int threads, bool sharedTables);

}  // namespace slabshield

#endif
