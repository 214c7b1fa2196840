#include "QnBiasingFile.hh"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BiasingFileText.hh"
#include "CellFileReader.hh"
#include "CellFileWriter.hh"
#include "QnGeometryCell.hh"
#include "QnIStore.hh"
#include "QnWeightWindowStore.hh"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The most bytes a band takes: a space, two numbers and a colon.
constexpr std::size_t kMaxBandLength = 2 * qntools::kMaxNumberLength + 2;

// What the readers take as an importance or a lower weight: a finite number
// of zero or more (negative zero included).
bool IsWeight(double value) { return value >= 0 && value < kInf; }
// What they take as an upper bound: a finite number or +inf.
bool IsUpperBound(double value) { return value > -kInf; }

std::string Described(std::string_view what, double value,
                      std::string_view fault) {
  std::string text(what);
  text += ' ';
  qntools::AppendNumber(text, value);
  text += ' ';
  text += fault;
  return text;
}

void AppendBands(std::string& out, const std::map<double, double>& bands) {
  for (const auto& band : bands) {
    out += ' ';
    qntools::AppendNumber(out, band.first);
    out += ':';
    qntools::AppendNumber(out, band.second);
  }
}

// Whether the cell's line fits, formatting its values only when their
// largest length leaves it in doubt.
template <typename AppendValues>
bool Fits(const qntools::CellFileWriter& writer, const QnGeometryCell& cell,
          std::size_t maxValueBytes, const AppendValues& appendValues) {
  if (writer.Fits(cell, maxValueBytes)) return true;
  std::string values;
  appendValues(values);
  return writer.Fits(cell, values.size());
}

std::string TooLong() {
  return "its line would be longer than " +
         std::to_string(qntools::kMaxLineLength) + " bytes";
}

// Reads a field as an importance or a lower weight, `what` naming it in the
// fault: a finite number of zero or more; false after recording a fault.
bool ReadWeight(qntools::CellLineReader& reader, std::string_view text,
                std::string_view what, double& value) {
  if (!reader.Number(text, what, value)) return false;
  if (!std::isfinite(value)) {
    reader.ValueFault(what, text, "is not finite");
    return false;
  }
  if (value < 0) {
    reader.ValueFault(what, text, "is negative");
    return false;
  }
  return true;
}

}  // namespace

void QnWriteImportances(std::ostream& out, const QnIStore& store) {
  qntools::CellFileWriter writer(out, store.GetWorldVolume(),
                                 "QnWriteImportances()");
  const QnCellImportanceMap& cells = store.GetCellImportanceMap();
  for (const auto& entry : cells) {
    const QnGeometryCell& cell = entry.first;
    const double importance = entry.second;
    if (!writer.Check(cell)) return;
    if (!IsWeight(importance)) {
      writer.Refuse(cell, Described("importance", importance,
                                    "is not a finite number of zero or more"));
      return;
    }
    const auto append = [importance](std::string& text) {
      text += ' ';
      qntools::AppendNumber(text, importance);
    };
    if (!Fits(writer, cell, 1 + qntools::kMaxNumberLength, append)) {
      writer.Refuse(cell, TooLong());
      return;
    }
  }
  writer.Begin(qntools::kImportancesFormat, "volume replica importance");
  for (const auto& [cell, importance] : cells) {
    std::string& line = writer.StartLine(cell);
    line += ' ';
    qntools::AppendNumber(line, importance);
    writer.EndLine();
  }
  writer.End();
}

void QnWriteWeightWindows(std::ostream& out, const QnWeightWindowStore& store) {
  qntools::CellFileWriter writer(out, store.GetWorldVolume(),
                                 "QnWriteWeightWindows()");
  const QnCellLowerWeightMap& cells = store.GetCellLowerWeightMap();
  for (const auto& entry : cells) {
    const QnGeometryCell& cell = entry.first;
    const std::map<double, double>& bands = entry.second;
    if (!writer.Check(cell)) return;
    for (const auto& [upper, lower] : bands) {
      if (!IsUpperBound(upper)) {
        writer.Refuse(cell, Described("upper bound", upper,
                                      "is neither a finite number nor inf"));
        return;
      }
      if (!IsWeight(lower)) {
        writer.Refuse(cell,
                      Described("lower weight", lower,
                                "is not a finite number of zero or more"));
        return;
      }
    }
    const auto append = [&](std::string& text) { AppendBands(text, bands); };
    if (!Fits(writer, cell, bands.size() * kMaxBandLength, append)) {
      writer.Refuse(cell, TooLong());
      return;
    }
  }
  writer.Begin(qntools::kWeightWindowsFormat,
               "volume replica upper-energy-bound:lower-weight ...");
  for (const auto& [cell, bands] : cells) {
    AppendBands(writer.StartLine(cell), bands);
    writer.EndLine();
  }
  writer.End();
}

bool QnReadImportances(std::istream& in, QnIStore& store) {
  qntools::CellFileReader<double> reader(in, store.GetWorldVolume(),
                                         "QnReadImportances()");
  if (!reader.Start(store.GetCellImportanceMap().empty(),
                    qntools::kImportancesFormat)) {
    return false;
  }
  while (std::string_view* rest = reader.NextCell()) {
    double importance = 0;
    if (!ReadWeight(reader, qntools::TakeField(*rest), "importance",
                    importance)) {
      break;
    }
    if (!qntools::AtLineEnd(*rest)) {
      reader.ValueFault("unexpected", qntools::TakeField(*rest),
                        "after the importance");
      break;
    }
    reader.Stage(importance);
  }
  if (!reader.Finish()) return false;
  const std::vector<double>& values = reader.Values();
  for (const qntools::CellLineReader::Cell& cell : reader.Cells()) {
    store.AddImportanceGeometryCell(values[cell.first], *cell.volume,
                                    cell.replica);
  }
  return true;
}

namespace {

// A band of a cell as read.
struct Band {
  double upper;
  double lower;
};

using WindowReader = qntools::CellFileReader<Band>;

// Reads the next band of a cell line, above `previous`, into the reader's
// values; false after a fault.
bool ReadBand(WindowReader& reader, std::string_view& rest, double& previous) {
  const std::string_view band = qntools::TakeField(rest);
  const std::size_t colon = band.find(':');
  if (colon == std::string_view::npos || colon + 1 == band.size()) {
    reader.ValueFault("band", band, "has no lower weight");
    return false;
  }
  const std::string_view upperText = band.substr(0, colon);
  const std::string_view lowerText = band.substr(colon + 1);
  double upper = 0;
  double lower = 0;
  if (!reader.Number(upperText, "upper bound", upper)) return false;
  if (!IsUpperBound(upper)) {
    reader.ValueFault("upper bound", upperText,
                      "is neither a finite number nor inf");
    return false;
  }
  if (!(upper > previous)) {
    reader.ValueFault("upper bound", upperText,
                      "is not above the one before it");
    return false;
  }
  if (!ReadWeight(reader, lowerText, "lower weight", lower)) return false;
  reader.Stage({upper, lower});
  previous = upper;
  return true;
}

// Reads the bands of a cell line, ascending; false after a fault. A band is
// parsed in place, each byte once; one that does not parse so is left to
// ReadBand, which takes the same bands and names the fault of the others.
bool ReadBands(WindowReader& reader, std::string_view& rest) {
  double previous = -kInf;
  while (!qntools::AtLineEnd(rest)) {
    const char* begin = rest.data();
    const char* end = begin + rest.size();
    double upper = 0;
    double lower = 0;
    const std::from_chars_result u = std::from_chars(begin, end, upper);
    if (u.ec == std::errc() && u.ptr != end && *u.ptr == ':' &&
        IsUpperBound(upper) && upper > previous) {
      const std::from_chars_result l = std::from_chars(u.ptr + 1, end, lower);
      if (l.ec == std::errc() && (l.ptr == end || qntools::EndsField(*l.ptr)) &&
          IsWeight(lower)) {
        reader.Stage({upper, lower});
        previous = upper;
        rest.remove_prefix(static_cast<std::size_t>(l.ptr - begin));
        continue;
      }
    }
    if (!ReadBand(reader, rest, previous)) return false;
  }
  return true;
}

// Whether `bands` holds, bit for bit, the upper bounds of [first, end).
bool SameBounds(const std::map<double, double>& bands, const Band* first,
                const Band* end) {
  if (bands.size() != static_cast<std::size_t>(end - first)) return false;
  for (const auto& band : bands) {
    if (std::memcmp(&band.first, &first->upper, sizeof(double)) != 0) {
      return false;
    }
    ++first;
  }
  return true;
}

}  // namespace

bool QnReadWeightWindows(std::istream& in, QnWeightWindowStore& store) {
  WindowReader reader(in, store.GetWorldVolume(), "QnReadWeightWindows()");
  if (!reader.Start(store.GetCellLowerWeightMap().empty(),
                    qntools::kWeightWindowsFormat)) {
    return false;
  }
  while (std::string_view* rest = reader.NextCell()) {
    if (!ReadBands(reader, *rest)) break;
  }
  if (!reader.Finish()) return false;
  const Band* values = reader.Values().data();
  // Cells of the same bounds, as from general bounds, reuse one map.
  std::map<double, double> bands;
  for (const qntools::CellLineReader::Cell& cell : reader.Cells()) {
    const Band* first = values + cell.first;
    const Band* end = values + cell.end;
    if (SameBounds(bands, first, end)) {
      for (auto& band : bands) band.second = (first++)->lower;
    } else {
      bands.clear();
      for (; first != end; ++first) {
        bands.emplace_hint(bands.end(), first->upper, first->lower);
      }
    }
    store.AddUpperEboundLowerWeightPairs(
        QnGeometryCell(*cell.volume, cell.replica), bands);
  }
  return true;
}
