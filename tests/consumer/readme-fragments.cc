// The README's fragments of the tools library, each in a function that gives
// it what it takes from the host. For each fragment run-consumer-test puts
// the block marked <!-- readme-test: fragment NAME --> in the README in place
// of the line "// fragment NAME" below (leaving the other places empty) and
// its #include lines on top, builds the program against the installed
// libraries and runs it: every fragment must build with the headers it
// includes, and run without a report of the libraries. This file includes
// only what its own part uses.
#include <cstdint>
#include <iostream>
#include <vector>

#include "QnException.hh"
#include "QnGeometryCell.hh"
#include "QnImportanceAlgorithm.hh"
#include "QnImportanceGenerator.hh"
#include "QnLogicalVolume.hh"
#include "QnNsplit_Weight.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"

namespace {

// A split into two at the crossing into a cell twice as important.
void SplitLimit() {
  const QnImportanceAlgorithm split;
  const double ipre = 1, ipost = 2, w = 1;
  // fragment split-limit
}

void BiasingFile(const QnVPhysicalVolume& world,
                 const QnWeightWindowStore& windows) {
  // fragment biasing-file
}

// Histories of one thread, each split or not at a crossing into a cell
// twice as important.
void ThreadEngines(const std::vector<std::uint64_t>& myHistories,
                   std::uint64_t seed) {
  const QnImportanceAlgorithm split;
  const double ipre = 1, ipost = 2, w = 1;
  const auto transport = [](const QnNsplit_Weight& nw) {
    if (nw.fN != 2) std::cerr << "not a split into two\n";
  };
  // fragment thread-engines
}

// What a host's track carries for the generator.
struct Track {
  QnImportanceGenerator::Entry entry = QnImportanceGenerator::kNoEntry;
};

// One history whose source particle enters its cell and is scored there.
void Generator(const QnVPhysicalVolume& world,
               const std::vector<QnGeometryCell>& allCells,
               const QnGeometryCell& sourceCell) {
  Track track;
  const QnGeometryCell& postStepCell = sourceCell;
  const double energy = 1, weight = 1, response = 1, survivalFactor = 3;
  // fragment generator
}

// Histories whose source particle enters its cell and is scored there,
// whatever the windows.
void RunSourceHistories(long histories, const QnWeightWindowStore& /*windows*/,
                        QnImportanceGenerator& generator,
                        const QnGeometryCell& sourceCell) {
  for (long h = 0; h < histories; ++h) {
    generator.BeginHistory();
    const auto entry =
        generator.Enter(QnImportanceGenerator::kNoEntry, sourceCell, 1.0, 1.0);
    generator.Score(entry, 1.0);
    generator.EndHistory();
  }
}

void LearningSchedule(const QnVPhysicalVolume& world,
                      const std::vector<QnGeometryCell>& allCells,
                      const QnGeometryCell& sourceCell) {
  const double survivalFactor = 3;
  const auto RunHistories = [&](long histories,
                                const QnWeightWindowStore& windows,
                                QnImportanceGenerator& generator) {
    RunSourceHistories(histories, windows, generator, sourceCell);
  };
  // fragment learning-schedule
}

}  // namespace

int main() {
  int reports = 0;
  QnSetExceptionHandler([&reports](const char* origin, const char* code,
                                   QnExceptionSeverity, const char* text) {
    std::cerr << "reported: " << origin << ' ' << code << ": " << text << '\n';
    ++reports;
  });
  QnLogicalVolume worldLV("World"), shieldLV("Shield");
  QnVPhysicalVolume world("World", worldLV);
  QnVPhysicalVolume shield("Shield", shieldLV, &worldLV);
  const QnGeometryCell outside(world, 0), layer(shield, 0);
  QnWeightWindowStore windows(world);
  windows.SetGeneralUpperEnergyBounds({10.0});
  windows.AddLowerWeights(layer, {0.25});

  SplitLimit();
  BiasingFile(world, windows);
  Generator(world, {outside, layer}, layer);
  ThreadEngines({0, 1, 2, 3}, 2026);
  LearningSchedule(world, {outside, layer}, layer);
  return reports == 0 ? 0 : 1;
}
