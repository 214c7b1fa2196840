#include "BiasingFiles.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Biasing.hh"
#include "QnBiasingFile.hh"
#include "QnException.hh"
#include "QnGeneratorSums.hh"
#include "QnImportanceGenerator.hh"
#include "QnIStore.hh"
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
  std::string report;
  const QnExceptionHandler previous = QnSetExceptionHandler(
      [&report](const char*, const char*, QnExceptionSeverity,
                const char* description) {
        if (report.empty()) report = description;
      });
  bool taken = false;
  try {
    taken = read();
  } catch (...) {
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

// One entry per region from the store's map, every region given once.
template <typename Map, typename Value, typename Check>
std::vector<Value> PerRegion(const SlabGeometry& geometry, const Map& cells,
                             const char* what, const Check& check) {
  const int layers = geometry.Layers();
  std::vector<Value> values(static_cast<std::size_t>(layers) + 2);
  std::vector<bool> given(values.size(), false);
  for (const auto& [cell, value] : cells) {
    const int region = geometry.Region(cell);
    if (region > layers) {
      throw std::runtime_error(
          CellName(cell) + " is no cell of this shield (World 0 before it, " +
          (layers == 1 ? std::string("Shield 0")
                       : "Shield 0 to " + std::to_string(layers - 1)) +
          ", World 1 behind it)");
    }
    check(cell, value);
    values[static_cast<std::size_t>(region + 1)] = value;
    given[static_cast<std::size_t>(region + 1)] = true;
  }
  for (int region = -1; region <= layers; ++region) {
    if (!given[static_cast<std::size_t>(region + 1)]) {
      throw std::runtime_error(std::string("no ") + what + " for " +
                               CellName(geometry.Cell(region)));
    }
  }
  return values;
}

template <typename Read>
auto Load(const std::string& path, const char* what, const Read& read) {
  std::ifstream in(path, std::ios::binary);
  try {
    if (!in) throw std::runtime_error(std::strerror(errno));
    return read(in);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string("cannot load ") + what + " from " +
                             path + ": " + error.what());
  }
}

}  // namespace

std::vector<double> ReadImportances(std::istream& in, int layers) {
  const SlabGeometry geometry(layers);
  QnIStore store(geometry.World());
  Read([&] { return QnReadImportances(in, store); });
  return PerRegion<QnCellImportanceMap, double>(
      geometry, store.GetCellImportanceMap(), "importance",
      [](const QnGeometryCell& cell, double importance) {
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
  return PerRegion<QnCellLowerWeightMap, std::map<double, double>>(
      geometry, store.GetCellLowerWeightMap(), "window",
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

std::string LoadSums(const std::string& path, int layers) {
  return Load(path, "sums", [layers](std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error(std::strerror(errno));
    const SlabGeometry geometry(layers);
    QnImportanceGenerator generator(geometry.World(), {UpperEnergyBound()});
    MergeSums(text.str(), generator);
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

void MergeSums(const std::string& text, QnImportanceGenerator& generator) {
  Read([&text, &generator] {
    std::istringstream in(text);
    return QnReadGeneratorSums(in, generator);
  });
}

}  // namespace slabshield
