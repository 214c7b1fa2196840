#ifndef SLABSHIELD_BIASINGFILES_HH
#define SLABSHIELD_BIASINGFILES_HH

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class QnImportanceGenerator;

namespace slabshield {

// Biasing files (docs/biasing-files.md) for the slab shield of `layers`
// layers, read with the tools library into a store of a SlabGeometry of its
// own: the region -1 before the shield is the cell World 0, the layers are
// Shield 0 .. N-1, the region N behind the shield is World 1. A file must
// give every region and no other cell.

// One importance per region, each positive. Throws std::runtime_error
// naming the fault otherwise: the library's report of a file it refuses, a
// file saved for another number of layers, a cell that is no region, the
// regions missing (checked before any value is taken), an importance of 0.
std::vector<double> ReadImportances(std::istream& in, int layers);
// The windows of each region; each holds a band for the beam's energy.
// Throws as ReadImportances does.
std::vector<std::map<double, double>> ReadWindows(std::istream& in, int layers);

// Opens the file and reads it as above. Throws std::runtime_error
// "cannot load importances from <path>: <fault>" (or windows); a directory
// is said to be one, and a biasing file of the other kind is named with the
// option that loads it.
std::vector<double> LoadImportances(const std::string& path, int layers);
std::vector<std::map<double, double>> LoadWindows(const std::string& path,
                                                  int layers);

// Generator sums (QnGeneratorSums.hh) of the shield, checked by reading
// them into a generator of a SlabGeometry of its own: every cell one of the
// shield's regions. Returns the file's text; throws std::runtime_error
// "cannot load sums from <path>: <fault>".
std::string LoadSums(const std::string& path, int layers);
// Adds sums that LoadSums took to a generator of the shield's geometry;
// throws std::runtime_error naming the fault.
void MergeSums(const std::string& text, QnImportanceGenerator& generator);

}  // namespace slabshield

#endif
