/*
 * Saves the statistics of an importance generator as lines of text, and adds such a saved file to
 * a generator. In memory a region is a number, cell times bands plus band; in the file it is a
 * volume name, a replica number and a band's upper bound, so a file can be added to a generator
 * whose cells are numbered otherwise. The writer checks the names of the cells with sums before it
 * writes anything. The reader stages and checks the whole file first, then tests the entry counts
 * for overflow, and only then adds regions, pairs and histories, so a refused file adds nothing.
 */
#include "QnGeneratorSums.hh"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "BiasingFileText.hh"
#include "LineReader.hh"
#include "QnException.hh"
#include "QnGeometryCell.hh"
#include "QnImportanceGenerator.hh"
#include "QnVPhysicalVolume.hh"
#include "StreamState.hh"
#include "VolumeNames.hh"

namespace {

constexpr std::string_view kFormat = "qngeombias-generator-sums";
constexpr std::string_view kSumsVersion = "1";
// Stands in the file for the upper bound of the single band when the generator has no band bounds.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes the fault without its full stop, which is added here. Callers still return after it, with
// false or a failed stream, so none of them relies on QnException to end the program.
void Report(const char* function, const std::string& fault) {
  const std::string message = std::string(function) + " - " + fault + ".";
  QnException("QnGeneratorSums::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}

// Compares representations, not values: 0.0 and -0.0 differ, and a NaN equals a NaN of the same
// bits. Band bounds match only if their text gives back the very same double.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A cell and a band: the key of a region in the file.
struct RegionKey {
  // Compared by address, so two volumes of the same name are still different keys.
  const QnVPhysicalVolume* volume;
  int replica;
  // Index into the generator's band bounds, or 0 if it has none.
  std::size_t band;
  bool operator==(const RegionKey& other) const {
    return volume == other.volume && replica == other.replica &&
           band == other.band;
  }
};

struct RegionKeyHash {
  std::size_t operator()(const RegionKey& key) const {
    // Uses the same three members as operator==, so equal keys have equal hashes.
    const std::size_t volume =
        std::hash<const QnVPhysicalVolume*>()(key.volume);
    // The replica number goes through unsigned so that a negative one is not sign-extended over
    // the high bits: -1 enters as 0xffffffff.
    return (volume * 0x9e3779b97f4a7c15u ^
            static_cast<std::size_t>(static_cast<unsigned>(key.replica))) *
               31 +
           key.band;
  }
};

}  // namespace

// Makes two passes over the cells: the first checks that each cell with sums can be named, the
// second writes. A cell that fails the check sets failbit and ends the call before a byte has gone
// out. Failures of the writes themselves show only in the state of the stream.
void QnWriteGeneratorSums(std::ostream& out, const QnImportanceGenerator& g) {
  const char* const function = "QnWriteGeneratorSums()";
  // Both the factor and the divisor of region numbers: region = cell * bands + band.
  const std::size_t bands = g.fBands;
  // Cells with sums, and their names as the file writes them.
  const qntools::VolumeNames names(*g.fWorld);
  // Set for the cells that have sums and passed the checks below; the region and pair loops both
  // go by it.
  std::vector<bool> written(g.fCells.size(), false);
  for (std::size_t c = 0; c < g.fCells.size(); ++c) {
    if (!g.HasSums(c)) continue;
    const QnGeometryCell& cell = g.fCells[c];
    bool ambiguous = false;
    // The reader knows a volume only by its name, so looking the name up must lead back to this
    // same object. Otherwise the sums would be refused on reading or credited to another volume.
    if (names.Find(cell.GetPhysicalVolume().GetName(), ambiguous) !=
        &cell.GetPhysicalVolume()) {
      std::string fault = "Cell ";
      qntools::AppendShown(fault, cell.GetPhysicalVolume().GetName());
      fault += ' ';
      qntools::AppendReplica(fault, cell.GetReplicaNumber());
      fault += ambiguous
                   ? ": another volume of the generator's world has its name"
                   : ": its volume is not in the generator's world";
      qntools::SetStateAndReport(out, std::ios::failbit,
                                 [&] { Report(function, fault); });
      return;
    }
    // The length that counts is that of the name as written, which can differ from that of the
    // name itself.
    std::string encoded;
    qntools::AppendName(encoded, cell.GetPhysicalVolume().GetName());
    // A pair line holds two names and, beside them, at most a few hundred
    // bytes.
    if (encoded.size() > (qntools::kMaxLineLength - 256) / 2) {
      std::string fault = "Cell ";
      qntools::AppendShown(fault, cell.GetPhysicalVolume().GetName());
      fault += " ";
      qntools::AppendReplica(fault, cell.GetReplicaNumber());
      fault += ": its lines would be longer than " +
               std::to_string(qntools::kMaxLineLength) + " bytes";
      qntools::SetStateAndReport(out, std::ios::failbit,
                                 [&] { Report(function, fault); });
      return;
    }
    written[c] = true;
  }

  // The histories and the bands come before the regions because the reader checks each region line
  // against them and refuses one that comes earlier.
  std::string text(kFormat);
  text += ' ';
  text += kSumsVersion;
  text += "\nhistories " + std::to_string(g.fHistories) + "\nbands";
  // Without bounds the line is the bare word "bands", which the reader takes as an empty list.
  for (double bound : g.fBandBounds) {
    text += ' ';
    qntools::AppendNumber(text, bound);
  }
  // A column heading for people; the reader passes over it, and it is not part of the closing
  // count.
  text +=
      "\n# region volume replica band-upper-bound entries histories W W2 S S2 "
      "SW\n";
  // Splits a region number back into cell and band. With 3 bands, region 7 is cell 7 / 3 = 2 and
  // band 7 % 3 = 1.
  const auto appendRegion = [&](std::size_t region) {
    const QnGeometryCell& cell = g.fCells[region / bands];
    qntools::AppendName(text, cell.GetPhysicalVolume().GetName());
    text += ' ';
    qntools::AppendReplica(text, cell.GetReplicaNumber());
    text += ' ';
    qntools::AppendNumber(
        text, g.fBandBounds.empty() ? kInf : g.fBandBounds[region % bands]);
  };
  // Keeps the buffer small for large generators: it is sent once it holds 65536 bytes or more. The
  // call comes after a whole line, and what is left at the end goes out with the last write.
  const auto flush = [&] {
    if (text.size() < (std::size_t{1} << 16)) return;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  };
  // Counts region and pair lines only, which is what the reader compares with the closing line.
  std::size_t lines = 0;
  for (std::size_t c = 0; c < g.fCells.size(); ++c) {
    if (!written[c]) continue;
    for (std::size_t b = 0; b < bands; ++b) {
      const std::size_t region = c * bands + b;
      const long entries = g.Entries(region);
      // The reader refuses a region of no entries, so such a region gets no line.
      if (entries == 0) continue;
      const auto& sums = g.fRegions[region];
      text += "region ";
      appendRegion(region);
      text += ' ' + std::to_string(entries) + ' ' +
              std::to_string(g.Histories(region));
      // The order is part of the format: the reader stores the values by position and hands them
      // back as w, w2, s, s2 and sw.
      for (double value : {sums.w, sums.w2, sums.s, sums.s2, sums.sw}) {
        text += ' ';
        qntools::AppendNumber(text, value);
      }
      text += '\n';
      ++lines;
      flush();
    }
  }
  text +=
      "# pair volume replica band-upper-bound volume replica "
      "band-upper-bound\n";
  for (std::uint64_t key : g.Pairs()) {
    // A pair is packed in 64 bits, the first region in the high half and the second in the low
    // half: 0x0000000500000002 leads from region 5 to region 2.
    const auto from = static_cast<std::size_t>(key >> 32);
    const auto to = static_cast<std::size_t>(key & 0xffffffffu);
    // The reader refuses a pair whose cell has no region line, so a pair that touches a cell left
    // out above is left out too.
    if (!written[from / bands] || !written[to / bands]) continue;
    text += "pair ";
    appendRegion(from);
    text += ' ';
    appendRegion(to);
    text += '\n';
    ++lines;
    flush();
  }
  // The closing line with its count lets the reader notice a file that was cut off between two
  // lines.
  text += qntools::kEndWord;
  text += ' ';
  qntools::AppendCount(text, lines);
  text += '\n';
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

namespace {

// Reads a generator sums file, line by line, into what it stages; nothing
// reaches the generator before the whole file is read and checked.
class SumsReader {
 public:
  // Keeps references to the stream and the bounds, so both must outlive the reader. The
  // generator's histories are copied now, and the overflow check rests on that number, so the
  // generator must not gain histories before the file is added.
  SumsReader(std::istream& in, const QnImportanceGenerator& g,
             const QnVPhysicalVolume& world, const std::vector<double>& bounds)
      : fIn(in),
        fNames(world),
        fLines(in, qntools::kMaxLineLength),
        fBounds(bounds),
        fHistoriesBefore(g.GetHistories()) {}

  // One checked region line. The sums stand in file order: W, W2, S, S2, SW.
  struct StagedRegion {
    RegionKey key;
    long entries;
    long histories;
    double sums[5];
  };
  // One pair line. The direction matters: a pair and its reverse are different.
  struct StagedPair {
    RegionKey from;
    RegionKey to;
  };

  // Reads the whole file; false after a report.
  bool Read();

  // This and the two accessors below give the complete file only after Read() has returned true.
  long Histories() const { return fHistories; }
  const std::vector<StagedRegion>& Regions() const { return fRegions; }
  const std::vector<StagedPair>& PairsRead() const { return fPairs; }

 private:
  // Returns false, so that a check can report and give up in one statement.
  bool Fault(const std::string& fault) const {
    return FaultAt(fLines.LineNumber(), fault);
  }
  // For faults that belong to a line other than the last one read, such as a line that should have
  // followed it.
  bool FaultAt(std::size_t line, const std::string& fault) const {
    Report(kFunction, "Line " + std::to_string(line) + ": " + fault);
    return false;
  }
  bool Close(std::string_view& fields);
  bool Header(std::string_view line);
  bool Line(std::string_view& fields);
  bool HistoriesLine(std::string_view& fields);
  bool BandsLine(std::string_view& fields);
  bool RegionLine(std::string_view& fields);
  bool PairLine(std::string_view& fields);
  bool Region(std::string_view& fields, RegionKey& key);
  bool Count(std::string_view text, std::string_view what, long& value);
  // A sum: a number of zero or more, or +inf; a band bound: any number
  // but NaN.
  bool Sum(std::string_view text, std::string_view what, double& value,
           bool bound = false);
  bool AtEnd(std::string_view& fields, std::string_view after);

  static constexpr const char* kFunction = "QnReadGeneratorSums()";
  std::istream& fIn;
  qntools::VolumeNames fNames;
  qntools::LineReader fLines;
  const std::vector<double>& fBounds;
  long fHistoriesBefore;
  std::string fScratch;
  bool fHaveHistories = false;
  bool fHaveBands = false;
  // Set by a correct closing line; after it only lines with no fields may follow.
  bool fClosed = false;
  long fHistories = 0;
  std::vector<StagedRegion> fRegions;
  // Line number of each staged region. It serves to refuse a region given twice and to check the
  // cells of the pairs.
  std::unordered_map<RegionKey, std::size_t, RegionKeyHash> fRegionLines;
  std::vector<StagedPair> fPairs;
  // Runs parallel to fPairs: element i is the line of pair i, for faults found after the last line
  // is read.
  std::vector<std::size_t> fPairLines;
};

// Takes the lines one at a time until the end or the first fault, then checks the pairs. That
// check waits for the end of the file because a pair may stand before the region lines of its
// cells.
bool SumsReader::Read() {
  if (fIn.fail()) {
    Report(kFunction, "The stream cannot be read");
    return false;
  }
  for (;;) {
    std::string_view line;
    switch (fLines.Next(line)) {
      case qntools::LineReader::Status::kEnd:
        if (fLines.LineNumber() == 0) {
          return FaultAt(1, "no header; expected \"" + std::string(kFormat) +
                                " " + std::string(kSumsVersion) + "\"");
        }
        if (!fClosed) {
          std::string fault = "no closing line; expected \"";
          fault += qntools::kEndWord;
          fault += ' ';
          // Tells what the closing line should hold, from what was staged: after 4 regions and 2
          // pairs the count is 6.
          qntools::AppendCount(fault, fRegions.size() + fPairs.size());
          fault += '"';
          // The closing line would have been the one after the last line read.
          return FaultAt(fLines.LineNumber() + 1, fault);
        }
        break;
      // Refused even if the text looks complete: a closing count of 120 cut after two digits would
      // read as 12.
      case qntools::LineReader::Status::kUnended:
        return Fault("no line end; the file is truncated");
      case qntools::LineReader::Status::kTooLong:
        return Fault("longer than " + std::to_string(qntools::kMaxLineLength) +
                     " bytes");
      case qntools::LineReader::Status::kReadError:
        // A read error leaves the stream bad, as a read of its own would.
        qntools::SetStateAndReport(fIn, std::ios::badbit,
                                   [this] { Fault("read error"); });
        return false;
      case qntools::LineReader::Status::kLine: {
        // The header must be the very first line; not even an empty line may come before it.
        if (fLines.LineNumber() == 1) {
          if (!Header(line)) return false;
          continue;
        }
        std::string_view rest = line;
        // Passes over lines without fields, before the closing line and after it.
        if (qntools::AtLineEnd(rest)) continue;
        if (fClosed) {
          std::string fault = "unexpected ";
          qntools::AppendShown(fault, qntools::TakeField(rest));
          fault += " after the closing line";
          return Fault(fault);
        }
        if (!Line(rest)) return false;
        continue;
      }
    }
    // Reached only by the break of the kEnd case; the other cases return or go on with the next
    // line.
    break;
  }
  // Each pair joins cells that have regions in the file.
  for (std::size_t i = 0; i < fPairs.size(); ++i) {
    for (const RegionKey* key : {&fPairs[i].from, &fPairs[i].to}) {
      bool found = false;
      // A region line in any band of the cell will do, not just in the pair's own band. Without
      // bounds there is still one band, so the loop then tries band 0 alone.
      for (std::size_t b = 0;
           b < fBounds.size() + (fBounds.empty() ? 1 : 0) && !found; ++b) {
        found =
            fRegionLines.count(RegionKey{key->volume, key->replica, b}) != 0;
      }
      if (found) continue;
      std::string fault = "Line " + std::to_string(fPairLines[i]) + ": cell ";
      qntools::AppendShown(fault, key->volume->GetName());
      fault += ' ';
      qntools::AppendReplica(fault, key->replica);
      fault += " of the pair has no region line";
      Report(kFunction, fault);
      return false;
    }
  }
  return true;
}

// Tests the word, the version and the rest of the line in turn; the chain stops at the first
// fault, and an empty fault means the header is accepted.
bool SumsReader::Header(std::string_view line) {
  const std::string expected = "; expected \"" + std::string(kFormat) + " " +
                               std::string(kSumsVersion) + "\"";
  std::string_view fields = line;
  const std::string_view word = qntools::TakeField(fields);
  std::string fault;
  if (word.empty()) {
    fault = "no header" + expected;
  } else if (word != kFormat) {
    fault = "unknown format ";
    qntools::AppendShown(fault, word);
    fault += expected;
  } else if (const std::string_view version = qntools::TakeField(fields);
             version.empty()) {
    fault = "missing version" + expected;
  } else if (version != kSumsVersion) {
    fault = "unsupported version ";
    qntools::AppendShown(fault, version);
    fault += expected;
  } else if (!qntools::AtLineEnd(fields)) {
    fault = "unexpected ";
    qntools::AppendShown(fault, qntools::TakeField(fields));
    fault += " after the version";
  }
  return fault.empty() || Fault(fault);
}

// Picks the handler by the first word. The handler goes on from the fields that are left and must
// account for the whole line.
bool SumsReader::Line(std::string_view& fields) {
  const std::string_view word = qntools::TakeField(fields);
  if (word == "region") return RegionLine(fields);
  if (word == "pair") return PairLine(fields);
  if (word == "histories") return HistoriesLine(fields);
  if (word == "bands") return BandsLine(fields);
  if (word == qntools::kEndWord) return Close(fields);
  std::string fault = "unknown line ";
  qntools::AppendShown(fault, word);
  fault +=
      "; expected \"histories\", \"bands\", \"region\", \"pair\" or "
      "\"end\"";
  return Fault(fault);
}

// Demands the histories and bands lines even in a file without regions. The count must equal the
// region and pair lines staged: 3 regions and 2 pairs need 5. The file counts as closed only when
// all of this holds.
bool SumsReader::Close(std::string_view& fields) {
  if (!fHaveHistories) return Fault("no \"histories\" line before the end");
  if (!fHaveBands) return Fault("no \"bands\" line before the end");
  const std::string_view text = qntools::TakeField(fields);
  std::size_t count = 0;
  std::string fault;
  if (text.empty()) return Fault("missing line count");
  fault =
      qntools::ParseFault(qntools::ParseCount(text, count), "line count", text);
  if (!fault.empty()) return Fault(fault);
  if (!AtEnd(fields, "the line count")) return false;
  const std::size_t lines = fRegions.size() + fPairs.size();
  if (count != lines) {
    fault = "line count ";
    qntools::AppendShown(fault, text);
    fault += ", but the file has " + std::to_string(lines) +
             " region and pair lines";
    return Fault(fault);
  }
  fClosed = true;
  return true;
}

bool SumsReader::HistoriesLine(std::string_view& fields) {
  if (fHaveHistories) return Fault("a second \"histories\" line");
  if (!fRegions.empty() || !fPairs.empty()) {
    return Fault("\"histories\" after a region or a pair");
  }
  const std::string_view text = qntools::TakeField(fields);
  if (!Count(text, "number of histories", fHistories)) return false;
  // Subtracts instead of adding so that the test itself cannot overflow. If the generator has
  // LONG_MAX - 10 histories, 10 more are accepted and 11 are refused.
  if (fHistories > LONG_MAX - fHistoriesBefore) {
    std::string fault = "number of histories ";
    qntools::AppendShown(fault, text);
    fault += " too large for the generator's";
    return Fault(fault);
  }
  fHaveHistories = true;
  return AtEnd(fields, "the number of histories");
}

// Sums are kept by band, so they can be added only if the bands are the same: the bounds must
// agree with the generator's in number, order and bits.
bool SumsReader::BandsLine(std::string_view& fields) {
  if (fHaveBands) return Fault("a second \"bands\" line");
  if (!fRegions.empty() || !fPairs.empty()) {
    return Fault("\"bands\" after a region or a pair");
  }
  std::vector<double> bounds;
  std::string listed;
  for (std::string_view text = qntools::TakeField(fields); !text.empty();
       text = qntools::TakeField(fields)) {
    double bound = 0;
    if (!Sum(text, "band bound", bound, true)) return false;
    bounds.push_back(bound);
  }
  // Sizes are compared first, which keeps the index below valid for both lists.
  bool same = bounds.size() == fBounds.size();
  for (std::size_t i = 0; same && i < bounds.size(); ++i) {
    same = SameBits(bounds[i], fBounds[i]);
  }
  if (!same) {
    std::string fault = "bands";
    for (double bound : bounds) {
      fault += ' ';
      qntools::AppendNumber(fault, bound);
    }
    if (bounds.empty()) fault += " (none)";
    fault += " differ from the generator's:";
    for (double bound : fBounds) {
      fault += ' ';
      qntools::AppendNumber(fault, bound);
    }
    if (fBounds.empty()) fault += " (none)";
    return Fault(fault);
  }
  fHaveBands = true;
  return true;
}

// Reads the three fields that name a region and turns them into a key. It leaves the rest of the
// line to the caller, so a pair line can call it twice.
bool SumsReader::Region(std::string_view& fields, RegionKey& key) {
  std::string_view name;
  std::string fault;
  if (!qntools::TakeName(fields, fScratch, name, fault)) return Fault(fault);
  if (name.empty()) return Fault("missing volume name");
  bool ambiguous = false;
  key.volume = fNames.Find(name, ambiguous);
  // No volume is returned for an unknown name or for a shared one; the flag only chooses the
  // message.
  if (key.volume == nullptr) {
    fault = ambiguous ? "more than one volume named " : "no volume named ";
    qntools::AppendShown(fault, name);
    fault += " in the generator's world";
    return Fault(fault);
  }
  const std::string_view replica = qntools::TakeField(fields);
  if (replica.empty()) return Fault("missing replica number");
  fault = qntools::ParseFault(qntools::ParseReplica(replica, key.replica),
                              "replica number", replica);
  if (!fault.empty()) return Fault(fault);
  const std::string_view text = qntools::TakeField(fields);
  double bound = 0;
  if (!Sum(text, "band bound", bound, true)) return false;
  // Without bounds the one band is written as +inf, and another value falls through to the fault
  // below.
  if (fBounds.empty() && SameBits(bound, kInf)) {
    key.band = 0;
    return true;
  }
  // Finds the band by its bound: with bounds 1 and 10, a field of 10 gives band 1.
  for (std::size_t b = 0; b < fBounds.size(); ++b) {
    if (SameBits(bound, fBounds[b])) {
      key.band = b;
      return true;
    }
  }
  fault = "band bound ";
  qntools::AppendShown(fault, text);
  fault += " is not one of the generator's";
  return Fault(fault);
}

// Checks a region line completely before staging it. The histories and bands must be known by
// then, as the limits and the band index depend on them.
bool SumsReader::RegionLine(std::string_view& fields) {
  if (!fHaveHistories || !fHaveBands) {
    return Fault("a region before the \"histories\" and \"bands\" lines");
  }
  StagedRegion staged{};
  if (!Region(fields, staged.key)) return false;
  const std::string_view entries = qntools::TakeField(fields);
  if (!Count(entries, "number of entries", staged.entries)) return false;
  const std::string_view histories = qntools::TakeField(fields);
  if (!Count(histories, "number of histories", staged.histories)) return false;
  if (staged.entries == 0) return Fault("a region of no entries");
  // A history that reached the region made at least one entry there, so histories cannot exceed
  // entries. With 5 entries in a file of 100 histories, 1 to 5 are accepted.
  if (staged.histories == 0 || staged.histories > staged.entries ||
      staged.histories > fHistories) {
    std::string fault = "number of histories ";
    qntools::AppendShown(fault, histories);
    fault += " is not between 1 and the entries and the file's histories";
    return Fault(fault);
  }
  static const char* const kSums[] = {"W", "W2", "S", "S2", "SW"};
  for (int i = 0; i < 5; ++i) {
    if (!Sum(qntools::TakeField(fields), kSums[i], staged.sums[i]))
      return false;
  }
  if (!AtEnd(fields, "the sums")) return false;
  // emplace leaves an existing element alone, so for a repeated region it yields the line of the
  // first one.
  const auto inserted = fRegionLines.emplace(staged.key, fLines.LineNumber());
  if (!inserted.second) {
    return Fault("region given twice, first on line " +
                 std::to_string(inserted.first->second));
  }
  fRegions.push_back(staged);
  return true;
}

// Stages a pair without asking whether its cells have region lines; Read() does that at the end. A
// repeated pair is staged again and counts again towards the closing count.
bool SumsReader::PairLine(std::string_view& fields) {
  if (!fHaveHistories || !fHaveBands) {
    return Fault("a pair before the \"histories\" and \"bands\" lines");
  }
  StagedPair pair{};
  if (!Region(fields, pair.from) || !Region(fields, pair.to)) return false;
  if (!AtEnd(fields, "the pair")) return false;
  if (pair.from == pair.to) return Fault("a pair of a region with itself");
  fPairs.push_back(pair);
  fPairLines.push_back(fLines.LineNumber());
  return true;
}

// Reads a whole field as a decimal count of zero or more. A missing, oversized or malformed field
// is a fault.
bool SumsReader::Count(std::string_view text, std::string_view what,
                       long& value) {
  std::string fault;
  if (text.empty()) {
    fault = "missing ";
    fault += what;
    return Fault(fault);
  }
  const char* end = text.data() + text.size();
  const std::from_chars_result result =
      std::from_chars(text.data(), end, value);
  // from_chars also reports a range error when other characters follow the digits. Only a field
  // that is a number to its end is called out of range; the rest is malformed.
  if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
    fault = what;
    fault += ' ';
    qntools::AppendShown(fault, text);
    fault += " out of range";
    return Fault(fault);
  }
  // A partial match is not enough: "12x" stops at the x. A minus sign is valid for a long, so
  // negative values need their own test.
  if (result.ec != std::errc() || result.ptr != end || value < 0) {
    fault = "malformed ";
    fault += what;
    fault += ' ';
    qntools::AppendShown(fault, text);
    return Fault(fault);
  }
  return true;
}

// For a sum, the test for zero or more also refuses NaN, since comparisons with NaN are false. For
// a bound, negative numbers and both infinities pass.
bool SumsReader::Sum(std::string_view text, std::string_view what,
                     double& value, bool bound) {
  std::string fault;
  if (text.empty()) {
    fault = "missing ";
    fault += what;
    return Fault(fault);
  }
  fault = qntools::ParseFault(qntools::ParseNumber(text, value), what, text);
  if (!fault.empty()) return Fault(fault);
  // Sums of positive numbers may have overflowed to +inf, never below 0.
  if (bound ? !std::isnan(value) : value >= 0) return true;
  fault = what;
  fault += ' ';
  qntools::AppendShown(fault, text);
  fault += bound ? " is NaN" : " is not a number of zero or more";
  return Fault(fault);
}

// Makes sure that no field is left over; the second argument names what came last, for the
// message.
bool SumsReader::AtEnd(std::string_view& fields, std::string_view after) {
  if (qntools::AtLineEnd(fields)) return true;
  std::string fault = "unexpected ";
  qntools::AppendShown(fault, qntools::TakeField(fields));
  fault += " after ";
  fault += after;
  return Fault(fault);
}

}  // namespace

// Adds the file to what the generator already holds rather than replacing it, so several files can
// be read in turn. The faults are found before the first change to the sums.
bool QnReadGeneratorSums(std::istream& in, QnImportanceGenerator& g) {
  SumsReader reader(in, g, *g.fWorld, g.fBandBounds);
  if (!reader.Read()) return false;
  // The counts a region reaches must fit; the histories were checked.
  for (const SumsReader::StagedRegion& staged : reader.Regions()) {
    const std::int32_t cell = g.FindCell(
        QnImportanceGenerator::CellKey{staged.key.volume, staged.key.replica});
    // A cell the generator does not have yet has no entries, so nothing can overflow.
    if (cell < 0) continue;
    const auto region =
        static_cast<std::size_t>(g.RegionOf(cell, staged.key.band));
    // Testing each region on its own is enough, because the reader refuses a region given twice.
    if (staged.entries > LONG_MAX - g.Entries(region)) {
      std::string fault = "Region ";
      qntools::AppendShown(fault, staged.key.volume->GetName());
      fault += ' ';
      qntools::AppendReplica(fault, staged.key.replica);
      fault += ": its entries would pass " + std::to_string(LONG_MAX);
      Report("QnReadGeneratorSums()", fault);
      return false;
    }
  }
  // The cell index is used untested here, so CellIndexOf must give one even for a cell that
  // FindCell did not find above.
  const auto regionOf = [&g](const RegionKey& key) {
    return g.RegionOf(
        g.CellIndexOf(QnImportanceGenerator::CellKey{key.volume, key.replica}),
        key.band);
  };
  for (const SumsReader::StagedRegion& staged : reader.Regions()) {
    const auto region = static_cast<std::size_t>(regionOf(staged.key));
    QnImportanceGenerator::RegionSums sums;
    // Positions follow the column order of the region line.
    sums.w = staged.sums[0];
    sums.w2 = staged.sums[1];
    sums.s = staged.sums[2];
    sums.s2 = staged.sums[3];
    sums.sw = staged.sums[4];
    // Sums and counts are added by separate calls; both are needed to keep the region consistent.
    g.fRegions[region].AddSums(sums);
    g.AddCounts(region, static_cast<std::uint64_t>(staged.entries),
                static_cast<std::uint64_t>(staged.histories));
  }
  // The cells of these pairs were already met in the loop above, since Read() accepts a pair only
  // if both its cells have region lines.
  for (const SumsReader::StagedPair& pair : reader.PairsRead()) {
    g.AddPair(regionOf(pair.from), regionOf(pair.to));
  }
  // Cannot overflow: the histories line was checked against the generator's number when it was
  // read.
  g.fHistories += reader.Histories();
  return true;
}
