/*
 * Turns biasing files and generator sums into plain values for a slab of a given number of layers.
 * Each reader builds a SlabGeometry and a store or generator local to the call, lets the library
 * parse into it under Read, checks the cells against the regions, and copies out vectors or text,
 * so no result depends on that geometry. For importances and windows, CheckCells must come before
 * PerRegion, which indexes by region without a bounds check. Load wraps the readers for files on
 * disk and puts the path in front of whatever fault they throw.
 */
#include "BiasingFiles.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Biasing.hh"
#include "QnBiasingFile.hh"
#include "QnException.hh"
#include "QnGeneratorSums.hh"
#include "QnIStore.hh"
#include "QnImportanceGenerator.hh"
#include "QnMissingCells.hh"
#include "QnWeightWindowStore.hh"
#include "SlabGeometry.hh"

namespace slabshield {

namespace {

// "World 0", "Shield 3": a cell as the file names it.
std::string CellName(const QnGeometryCell& cell) {
  return cell.GetPhysicalVolume().GetName() + " " +
         std::to_string(cell.GetReplicaNumber());
}

// Reads with the library's reader, whose report of a refused file becomes
// the exception's text.
void Read(const std::function<bool()>& read) {
  // The handler installed below writes into this local string, so the previous handler has to be
  // back in place before the function is left, by whichever way.
  std::string report;
  const QnExceptionHandler previous = QnSetExceptionHandler(
      [&report](const char*, const char*, QnExceptionSeverity,
                const char* description) {
        // Only the first report is kept; a later one would be a consequence at best and would hide
        // the line that names the fault.
        if (report.empty()) report = description;
      });
  bool taken = false;
  try {
    taken = read();
  } catch (...) {
    // A reader that throws instead of returning false still gets the old handler restored; the
    // exception itself goes on unchanged.
    QnSetExceptionHandler(previous);
    throw;
  }
  QnSetExceptionHandler(previous);
  if (taken) return;
  // "QnReadImportances() - Line 3: ...": the line and the fault.
  const std::size_t dash = report.find(" - ");
  if (dash != std::string::npos) report.erase(0, dash + 3);
  if (!report.empty() && report.back() == '.') report.pop_back();
  throw std::runtime_error(report.empty() ? "refused" : report);
}

// "Shield 0 to 4": the layers of a shield.
std::string LayerNames(int layers) {
  return layers == 1 ? std::string("Shield 0")
                     : "Shield 0 to " + std::to_string(layers - 1);
}

std::string Layers(int layers) {
  return std::to_string(layers) + (layers == 1 ? " layer" : " layers");
}

// The layers of the shield a file was saved for: K where its cells are
// World 0, World 1 and Shield 0 .. K-1; nothing for any other set.
template <typename Map>
std::optional<int> SavedLayers(const SlabGeometry& geometry, const Map& cells) {
  // A set, since the test at the end needs the distinct layer numbers in ascending order.
  std::set<int> shield;
  int world = 0;
  for (const auto& [cell, value] : cells) {
    const QnVPhysicalVolume* volume = &cell.GetPhysicalVolume();
    // Volumes are compared by address, so the cells must come from a store built on this same
    // geometry object, not on an equal one.
    if (volume == &geometry.World() &&
        (cell.GetReplicaNumber() == 0 || cell.GetReplicaNumber() == 1)) {
      ++world;
    } else if (volume == &geometry.Shield() && cell.GetReplicaNumber() >= 0) {
      shield.insert(cell.GetReplicaNumber());
    } else {
      return std::nullopt;
    }
  }
  // Numbers that are distinct and not negative run from 0 without a gap exactly when the largest
  // plus one equals their count: 0, 1, 2 gives 3 and 3, while 0, 2 gives 3 against 2.
  if (world != 2 || shield.empty() ||
      *shield.rbegin() + 1 != static_cast<int>(shield.size())) {
    return std::nullopt;
  }
  return static_cast<int>(shield.size());
}

// At most this many cells are named in a message; the rest are counted.
constexpr std::size_t kNamedCells = 5;

// "World 1", "Shield 3 and World 1", "Shield 5, Shield 6, ... and 7 more".
std::string CellList(const std::vector<QnGeometryCell>& cells) {
  std::string list;
  const std::size_t named = std::min(cells.size(), kNamedCells);
  for (std::size_t i = 0; i < named; ++i) {
    // "and" goes before the last name only if no cell is left out. Seven cells give five names
    // joined by commas and then " and 2 more"; two cells give "A and B".
    const bool last = i + 1 == named && named == cells.size();
    list += (i == 0 ? "" : last ? " and " : ", ") + CellName(cells[i]);
  }
  if (named < cells.size()) {
    list += " and " + std::to_string(cells.size() - named) + " more";
  }
  return list;
}

// Refuses a file that does not cover this shield, or names cells beyond
// it, before any value is taken: a file saved for another number of layers
// says so, others name the cells.
template <typename Store, typename Map>
void CheckCells(const SlabGeometry& geometry, const Store& store,
                const Map& cells, const char* what) {
  // The layer count is compared first because a file for another shield would otherwise be
  // reported as a stray or missing cell, which hides the real cause.
  const int layers = geometry.Layers();
  const std::optional<int> saved = SavedLayers(geometry, cells);
  if (saved && *saved != layers) {
    throw std::runtime_error("the file is for a shield of " + Layers(*saved) +
                             ", against " + std::to_string(layers) +
                             " in this run (--layers)");
  }
  for (const auto& [cell, value] : cells) {
    // Valid regions run from -1 to `layers`, so a larger number marks a cell outside the shield.
    // PerRegion relies on this test: such a cell would index past the end of its vector.
    if (geometry.Region(cell) > layers) {
      throw std::runtime_error(
          CellName(cell) + " is no cell of this shield (World 0 before it, " +
          LayerNames(layers) + ", World 1 behind it)");
    }
  }
  std::vector<QnGeometryCell> regions;
  // Both ends are included: -1 is the region before the shield and `layers` the one behind it, so
  // 5 layers give 7 cells to look for.
  for (int region = -1; region <= layers; ++region) {
    regions.push_back(geometry.Cell(region));
  }
  const std::vector<QnGeometryCell> missing = QnMissingCells(store, regions);
  if (!missing.empty()) {
    throw std::runtime_error(std::string("no ") + what + " for " +
                             CellList(missing));
  }
}

// One entry per region from the store's map, which CheckCells found to
// give every region once.
template <typename Map, typename Value, typename Check>
std::vector<Value> PerRegion(const SlabGeometry& geometry, const Map& cells,
                             const Check& check) {
  // Region r is kept at index r + 1. With 5 layers there are 7 entries: World 0 at 0, Shield 0 to
  // 4 at 1 to 5, World 1 at 6. The caller's check sees each value before it is stored and refuses
  // it by throwing.
  std::vector<Value> values(static_cast<std::size_t>(geometry.Layers()) + 2);
  for (const auto& [cell, value] : cells) {
    check(cell, value);
    values[static_cast<std::size_t>(geometry.Region(cell) + 1)] = value;
  }
  return values;
}

// The option that loads a file of the kind a fault names.
std::string OptionForKind(const std::string& fault) {
  // The kind is recognised by the wording of the library's report, semicolon included; if that
  // wording changes, the hint disappears but the fault is still reported.
  if (fault.find("a file of importances;") != std::string::npos) {
    return " (--load-importances reads it)";
  }
  if (fault.find("a file of weight windows;") != std::string::npos) {
    return " (--load-windows reads it)";
  }
  return "";
}

// The return type follows from `read`, so one function serves vectors and text alike. Only
// std::runtime_error gets the path and the option hint added; other exceptions pass through as
// they are.
template <typename Read>
auto Load(const std::string& path, const char* what, const Read& read) {
  std::ifstream in(path, std::ios::binary);
  try {
    if (!in) throw std::runtime_error(std::strerror(errno));
    std::error_code error;
    // Opening a directory for reading can succeed on some platforms, so it is asked for
    // separately. The overload with an error code keeps a failed query from throwing.
    if (std::filesystem::is_directory(path, error)) {
      throw std::runtime_error("it is a directory");
    }
    return read(in);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string("cannot load ") + what + " from " +
                             path + ": " + error.what() +
                             OptionForKind(error.what()));
  }
}

}  // namespace

// The geometry is declared before the store built on its world, and so is destroyed after it. The
// values are copied out by PerRegion before both go.
std::vector<double> ReadImportances(std::istream& in, int layers) {
  const SlabGeometry geometry(layers);
  QnIStore store(geometry.World());
  Read([&] { return QnReadImportances(in, store); });
  CheckCells(geometry, store, store.GetCellImportanceMap(), "importance");
  return PerRegion<QnCellImportanceMap, double>(
      geometry, store.GetCellImportanceMap(),
      [](const QnGeometryCell& cell, double importance) {
        // The negated comparison turns away a NaN too, which `importance <= 0.0` would let
        // through.
        if (!(importance > 0.0)) {
          throw std::runtime_error(
              "the importance of " + CellName(cell) +
              " is 0, and the importance method needs positive ones");
        }
      });
}

std::vector<std::map<double, double>> ReadWindows(std::istream& in,
                                                  int layers) {
  const SlabGeometry geometry(layers);
  QnWeightWindowStore store(geometry.World());
  Read([&] { return QnReadWeightWindows(in, store); });
  CheckCells(geometry, store, store.GetCellLowerWeightMap(), "window");
  // The lookup is strict: with upper bounds 1 and 2, an energy of 1 belongs to the second band and
  // an energy of 2 to none. A cell with an empty map of bands is refused the same way.
  return PerRegion<QnCellLowerWeightMap, std::map<double, double>>(
      geometry, store.GetCellLowerWeightMap(),
      [](const QnGeometryCell& cell, const std::map<double, double>& bands) {
        // The store's band: the first whose upper bound exceeds it.
        if (bands.upper_bound(BeamEnergy()) == bands.end()) {
          char energy[32];
          std::snprintf(energy, sizeof energy, "%g MeV",
                        BeamEnergy() / CLHEP::MeV);
          throw std::runtime_error("the window of " + CellName(cell) +
                                   " has no band for the beam's energy (" +
                                   energy + ")");
        }
      });
}

std::vector<double> LoadImportances(const std::string& path, int layers) {
  return Load(path, "importances", [layers](std::istream& in) {
    return ReadImportances(in, layers);
  });
}

std::vector<std::map<double, double>> LoadWindows(const std::string& path,
                                                  int layers) {
  return Load(path, "windows",
              [layers](std::istream& in) { return ReadWindows(in, layers); });
}

// Parses the sums only to check them and returns the text, because the generator filled here
// belongs to a geometry that ends with the call. The caller parses the text again with MergeSums
// into its own generator.
std::string LoadSums(const std::string& path, int layers) {
  return Load(path, "sums", [layers](std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error(std::strerror(errno));
    const SlabGeometry geometry(layers);
    // Uses the same single upper energy bound as NewGenerator in HistoryBatches.cc, so the sums
    // are tried against the energy grouping that a learning run uses.
    QnImportanceGenerator generator(geometry.World(), {UpperEnergyBound()});
    MergeSums(text.str(), generator);
    // Only cells beyond the shield are refused here; unlike CheckCells, this loop does not ask for
    // every region to be present.
    for (const QnGeometryCell& cell : generator.GetCells()) {
      if (geometry.Region(cell) > layers) {
        throw std::runtime_error(
            CellName(cell) + " is no cell of this shield (World 0 before it, " +
            (layers == 1 ? std::string("Shield 0")
                         : "Shield 0 to " + std::to_string(layers - 1)) +
            ", World 1 behind it)");
      }
    }
    return text.str();
  });
}

// Each call reads the text from its start through a fresh stream. The fault is thrown without a
// path, which Load adds when the call comes from LoadSums.
void MergeSums(const std::string& text, QnImportanceGenerator& generator) {
  Read([&text, &generator] {
    std::istringstream in(text);
    return QnReadGeneratorSums(in, generator);
  });
}

}  // namespace slabshield
