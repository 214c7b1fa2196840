// Drives the biasing-file readers and writers of the tools library. In the
// reading modes the input after the mode byte is a file, read into an empty
// store of the volume pool's world: a refusal must report once and leave
// the store empty (also when the reporter throws), and a file taken must
// report nothing, give a store of one cell per cell line, and write back to
// a file that reads into the same store, bit for bit, and writes the same
// bytes again. In the writing mode the input decodes a store of any values
// over any cells of the pool, which must either be refused whole (one
// report, nothing written, failbit) exactly when it holds what a file
// cannot, or read back bit for bit. A file taken ends in a line end, and
// cut by its last byte it is refused, unless that byte ended a blank line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "QnBiasingFile.hh"
#include "QnGeometryCell.hh"
#include "QnIStore.hh"
#include "QnVPhysicalVolume.hh"
#include "QnWeightWindowStore.hh"
#include "support/Check.hh"
#include "support/FuzzInput.hh"
#include "support/RecordingReporter.hh"
#include "support/VolumePool.hh"

using qnfuzz::Fail;
using qnfuzz::FuzzInput;
using qnfuzz::VolumePool;
using qntest::RecordingReporter;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The pool's volumes that a file can name: in the world, and the only
// volume of the world with their name ("Shield" is placed twice).
bool Nameable(std::size_t index) {
  const VolumePool& pool = qnfuzz::Pool();
  if (!pool.InWorld(index)) return false;
  for (std::size_t other = 0; other < VolumePool::kSize; ++other) {
    if (other != index && pool.InWorld(other) &&
        pool.Volume(other).GetName() == pool.Volume(index).GetName()) {
      return false;
    }
  }
  return true;
}

bool Nameable(const QnVPhysicalVolume& volume) {
  for (std::size_t i = 0; i < VolumePool::kSize; ++i) {
    if (&qnfuzz::Pool().Volume(i) == &volume) return Nameable(i);
  }
  return false;
}

// Lines after the first that hold more than blanks and a comment, but for
// the closing line, which a file taken holds once, after every cell line.
std::size_t CellLines(std::string_view text) {
  std::size_t cells = 0;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (first) {
      first = false;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t field = line.find_first_not_of(" \t");
    if (field != std::string_view::npos && line[field] != '#') ++cells;
  }
  return cells - 1;
}

bool SameBits(const QnCellImportanceMap& a, const QnCellImportanceMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || Bits(i->second) != Bits(j->second)) {
      return false;
    }
  }
  return true;
}

bool SameBits(const QnCellLowerWeightMap& a, const QnCellLowerWeightMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.size() != j->second.size()) {
      return false;
    }
    for (auto x = i->second.begin(), y = j->second.begin();
         x != i->second.end(); ++x, ++y) {
      if (Bits(x->first) != Bits(y->first) ||
          Bits(x->second) != Bits(y->second)) {
        return false;
      }
    }
  }
  return true;
}

// What a file can hold of each kind of store.
bool Writable(const QnCellImportanceMap& cells) {
  for (const auto& [cell, importance] : cells) {
    if (!Nameable(cell.GetPhysicalVolume())) return false;
    if (!(importance >= 0 && importance < kInf)) return false;
  }
  return true;
}

bool Writable(const QnCellLowerWeightMap& cells) {
  for (const auto& [cell, bands] : cells) {
    if (!Nameable(cell.GetPhysicalVolume())) return false;
    for (const auto& [upper, lower] : bands) {
      if (!(upper > -kInf) || !(lower >= 0 && lower < kInf)) return false;
    }
  }
  return true;
}

const QnCellImportanceMap& Cells(const QnIStore& store) {
  return store.GetCellImportanceMap();
}
const QnCellLowerWeightMap& Cells(const QnWeightWindowStore& store) {
  return store.GetCellLowerWeightMap();
}
bool Read(std::istream& in, QnIStore& store) {
  return QnReadImportances(in, store);
}
bool Read(std::istream& in, QnWeightWindowStore& store) {
  return QnReadWeightWindows(in, store);
}
void Write(std::ostream& out, const QnIStore& store) {
  QnWriteImportances(out, store);
}
void Write(std::ostream& out, const QnWeightWindowStore& store) {
  QnWriteWeightWindows(out, store);
}

void ExpectOneReport(const RecordingReporter& reporter, const char* prefix,
                     const char* what) {
  const std::vector<qntest::Report>& reports = reporter.Reports();
  if (reports.size() != 1) {
    Fail(std::string(what) + ": " + std::to_string(reports.size()) +
         " reports, expected 1");
  }
  const qntest::Report& report = reports.front();
  if (report.origin != "QnBiasingFile::Error()" ||
      report.code != "GeomBias0002" || report.severity != QnFatalError ||
      report.description.rfind(prefix, 0) != 0) {
    Fail(std::string(what) + ": unexpected report " + report.description);
  }
}

// A store that was read, or that the writer took: writes back to a file
// that reads into the same store and gives the same bytes again.
template <typename Store>
void ExpectRoundTrip(const Store& store, const std::string& written) {
  RecordingReporter reporter;
  Store again(qnfuzz::Pool().World());
  std::istringstream in(written);
  if (!Read(in, again)) Fail("a written file is refused:\n" + written);
  if (!SameBits(Cells(store), Cells(again))) {
    Fail("a written file reads back otherwise:\n" + written);
  }
  std::ostringstream out;
  Write(out, again);
  if (out.str() != written) Fail("a store read back writes other bytes");
  qnfuzz::ExpectReports(reporter, {}, [] { return std::string("round trip"); });
}

template <typename Store>
void ReadFile(std::string_view text, bool throwing, const char* function) {
  RecordingReporter reporter;
  if (throwing) reporter.ThrowAlways();
  Store store(qnfuzz::Pool().World());
  std::istringstream in{std::string(text)};
  bool read = false;
  bool threw = false;
  try {
    read = Read(in, store);
  } catch (const qntest::ReporterThrow&) {
    threw = true;
  }
  reporter.NeverThrow();
  if (threw || !read) {
    ExpectOneReport(reporter, function, "a refused file");
    if (!Cells(store).empty()) Fail("a refused file left cells in the store");
    return;
  }
  qnfuzz::ExpectReports(reporter, {}, [] { return std::string("a file"); });
  if (text.empty() || text.back() != '\n') {
    Fail("a file taken does not end in a line end");
  }
  if (Cells(store).size() != CellLines(text)) {
    Fail("a file of " + std::to_string(CellLines(text)) + " cell lines gave " +
         std::to_string(Cells(store).size()) + " cells");
  }
  std::ostringstream out;
  Write(out, store);
  if (!out) Fail("a store read from a file is refused");
  ExpectRoundTrip(store, out.str());

  // Cut by its last byte, a file has lost a line end, or the last of its
  // blank lines.
  RecordingReporter quiet;
  Store cut(qnfuzz::Pool().World());
  std::istringstream cutIn{std::string(text.substr(0, text.size() - 1))};
  const bool taken = Read(cutIn, cut);
  if (text.size() >= 2 && text[text.size() - 2] == '\n') {
    if (!taken || !SameBits(Cells(cut), Cells(store))) {
      Fail("a file taken, less its last blank line, is not taken whole");
    }
  } else if (taken || !Cells(cut).empty()) {
    Fail("a file taken, cut by its last byte, is taken too");
  }
}

QnGeometryCell DecodeCell(FuzzInput& input) {
  return QnGeometryCell(qnfuzz::Pool().Volume(input.Below(VolumePool::kSize)),
                        input.Int());
}

void Fill(FuzzInput& input, QnIStore& store) {
  for (std::size_t n = input.Below(8); n > 0; --n) {
    const QnGeometryCell cell = DecodeCell(input);
    if (!store.IsKnown(cell)) {
      store.AddImportanceGeometryCell(input.Double(), cell);
    }
  }
}

void Fill(FuzzInput& input, QnWeightWindowStore& store) {
  std::set<double> bounds;
  for (std::size_t n = input.Below(4); n > 0; --n)
    bounds.insert(input.Double());
  store.SetGeneralUpperEnergyBounds(bounds);
  for (std::size_t n = input.Below(8); n > 0; --n) {
    const QnGeometryCell cell = DecodeCell(input);
    if (input.Bool()) {
      std::vector<double> weights(input.Below(5));
      for (double& w : weights) w = input.Double();
      store.AddLowerWeights(cell, weights);
    } else {
      std::map<double, double> bands;
      for (std::size_t b = input.Below(5); b > 0; --b) {
        const double upper = input.Double();
        bands.emplace(upper, input.Double());
      }
      store.AddUpperEboundLowerWeightPairs(cell, bands);
    }
  }
}

template <typename Store>
void WriteStore(FuzzInput& input, const char* function) {
  Store store(qnfuzz::Pool().World());
  {
    RecordingReporter quiet;  // the stores report odd values and cells
    Fill(input, store);
  }
  RecordingReporter reporter;
  std::ostringstream out;
  Write(out, store);
  if (!Writable(Cells(store))) {
    ExpectOneReport(reporter, function, "a refused store");
    if (!out.str().empty() || !out.fail()) {
      Fail("a refused store was written, or the stream left good");
    }
    return;
  }
  qnfuzz::ExpectReports(reporter, {}, [] { return std::string("writing"); });
  if (!out) Fail("a writable store left the stream failed");
  ExpectRoundTrip(store, out.str());
}

}  // namespace

// Mode bit 0: weight windows (else importances); bit 1: throwing reporter;
// bit 2: the writing mode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t mode = input.Byte();
  const bool windows = (mode & 1) != 0;
  if ((mode & 4) != 0) {
    if (windows) {
      WriteStore<QnWeightWindowStore>(input, "QnWriteWeightWindows() - Cell ");
    } else {
      WriteStore<QnIStore>(input, "QnWriteImportances() - Cell ");
    }
    return 0;
  }
  const auto* bytes = reinterpret_cast<const char*>(data);
  const std::string_view file =
      size > 0 ? std::string_view(bytes + 1, size - 1) : std::string_view();
  const bool throwing = (mode & 2) != 0;
  if (windows) {
    ReadFile<QnWeightWindowStore>(file, throwing, "QnReadWeightWindows() - ");
  } else {
    ReadFile<QnIStore>(file, throwing, "QnReadImportances() - ");
  }
  return 0;
}
