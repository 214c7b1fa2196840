// Drives QnReadGeneratorSums and QnWriteGeneratorSums (tools library). The
// input after the mode byte is a file, read into a generator of the volume
// pool's world that holds sums of its own already (bands as the mode byte
// says). A refusal must report once, from the file's origin, and leave the
// generator as it was (also when the reporter throws). A file taken must
// report nothing and add its histories; read into an empty generator, it
// must write a file that reads into another empty one to the same bytes
// again, and the generator it was added to must write back to the same
// bytes through an empty one too.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "QnGeneratorSums.hh"
#include "QnGeometryCell.hh"
#include "QnImportanceGenerator.hh"
#include "support/Check.hh"
#include "support/RecordingReporter.hh"
#include "support/VolumePool.hh"

using qnfuzz::Fail;
using qnfuzz::VolumePool;
using qntest::RecordingReporter;
using qntest::ReporterThrow;

namespace {

using Entry = QnImportanceGenerator::Entry;

std::string Saved(const QnImportanceGenerator& g) {
  std::ostringstream out;
  QnWriteGeneratorSums(out, g);
  if (out.fail()) Fail("a generator of the world's cells was not written");
  return out.str();
}

bool Read(std::string_view text, QnImportanceGenerator& g) {
  std::istringstream in{std::string(text)};
  return QnReadGeneratorSums(in, g);
}

// Two histories through cells of the pool's world, in every band.
void Fill(QnImportanceGenerator& g, const std::set<double>& bounds) {
  const VolumePool& pool = qnfuzz::Pool();
  const double energies[] = {0.5, 5, 50};
  for (int h = 0; h < 2; ++h) {
    g.BeginHistory();
    Entry entry = QnImportanceGenerator::kNoEntry;
    for (int k = 0; k < 4; ++k) {
      const double energy = bounds.empty() ? 1 : energies[(h + k) % 2];
      entry = g.Enter(entry, QnGeometryCell(pool.Volume(3 + k % 2), k), energy,
                      0.5 + h);
    }
    g.Score(entry, 0.25 * (h + 1));
    g.EndHistory();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::set<double> bounds =
      (mode & 1) != 0 ? std::set<double>{1, 10} : std::set<double>{};
  const bool throwing = (mode & 2) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  const QnVPhysicalVolume& world = qnfuzz::Pool().World();

  RecordingReporter reporter;
  QnImportanceGenerator g(world, bounds);
  Fill(g, bounds);
  const std::string before = Saved(g);
  const long histories = g.GetHistories();
  if (throwing) reporter.ThrowAlways();
  bool taken = false;
  try {
    taken = Read(file, g);
  } catch (const ReporterThrow&) {
    taken = false;
  }
  reporter.NeverThrow();
  if (!taken) {
    if (reporter.Reports().size() != 1) Fail("a refusal without one report");
    const qntest::Report& report = reporter.Reports()[0];
    if (report.origin != "QnGeneratorSums::Error()" ||
        report.code != "GeomBias0002" ||
        report.description.rfind("QnReadGeneratorSums() - ", 0) != 0) {
      Fail("a refusal reported as " + report.origin + " " + report.description);
    }
    if (Saved(g) != before) Fail("a refused file changed the generator");
    return 0;
  }
  if (!reporter.Reports().empty()) Fail("a file taken with a report");
  if (g.GetHistories() < histories) Fail("histories lost");

  // The file alone, through empty generators: the same bytes twice.
  QnImportanceGenerator alone(world, bounds);
  if (!Read(file, alone))
    Fail("a file taken once is refused into an empty one");
  const std::string text = Saved(alone);
  QnImportanceGenerator again(world, bounds);
  if (!Read(text, again)) Fail("a written file is refused");
  if (Saved(again) != text) Fail("a written file reads back to other bytes");
  if (again.GetHistories() != g.GetHistories() - histories) {
    Fail("the histories of the file differ");
  }
  // The sum of both, through an empty generator.
  const std::string whole = Saved(g);
  QnImportanceGenerator copy(world, bounds);
  if (!Read(whole, copy) || Saved(copy) != whole) {
    Fail("the merged generator does not read back to its bytes");
  }
  if (!reporter.Reports().empty()) Fail("a report while reading back");
  // Sums of any size reach the table and the fills without a fault.
  std::ostringstream table;
  table << g;
  return 0;
}
