// Weight windows written to and read from a file, 65,536 cells of 10 bands,
// beside floors that format and parse the same doubles with std::to_chars
// and std::from_chars alone. The file lives in memory on both sides, as the
// floors' text does, so no figure waits for a disk.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "BenchGeometry.hh"
#include "QnBiasingFile.hh"
#include "QnWeightWindowStore.hh"
#include "Target.hh"

namespace qnbench {

namespace {

constexpr int kCells = 65536;
constexpr int kBands = 10;
// Each way, the file may take at most this many times its floor.
constexpr double kFileRatio = 2.0;

std::string Size() {
  return "/cells:" + std::to_string(kCells) +
         "/bands:" + std::to_string(kBands);
}
std::string FormatFloorName() { return "Floor/FormatDoubles" + Size(); }
std::string ParseFloorName() { return "Floor/ParseDoubles" + Size(); }

// Bounds on a logarithmic grid and weights falling through the slab, as a
// generator would give them: doubles of 15 to 17 digits, not short ones.
std::set<double> UpperBounds() {
  std::set<double> bounds;
  for (int k = 0; k < kBands; ++k) bounds.insert(1e-7 * std::pow(7.7, k));
  return bounds;
}

std::vector<double> LowerWeights(int replica) {
  std::vector<double> weights;
  for (int k = 0; k < kBands; ++k) {
    weights.push_back(0.5 * std::exp(-3e-4 * replica) * (1 + 0.37 * k));
  }
  return weights;
}

// The store, filled through the general bounds as a host would, and the
// doubles its file holds, in the file's order.
const QnWeightWindowStore& Store() {
  static const std::unique_ptr<QnWeightWindowStore> store = [] {
    const BenchGeometry& geometry = BenchGeometry::Instance();
    auto s = std::make_unique<QnWeightWindowStore>(geometry.World());
    s->SetGeneralUpperEnergyBounds(UpperBounds());
    for (int r = 0; r < kCells; ++r) {
      s->AddLowerWeights(geometry.Cell(r), LowerWeights(r));
    }
    return s;
  }();
  return *store;
}

const std::vector<double>& Doubles() {
  static const std::vector<double> doubles = [] {
    std::vector<double> values;
    for (const auto& cell : Store().GetCellLowerWeightMap()) {
      for (const auto& band : cell.second) {
        values.push_back(band.first);
        values.push_back(band.second);
      }
    }
    return values;
  }();
  return doubles;
}

// Discards what is written, as fast as a stream can take it.
class NullBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Serves a text in place.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(const std::string& text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

const std::string& File() {
  static const std::string file = [] {
    std::ostringstream out;
    QnWriteWeightWindows(out, Store());
    return out.str();
  }();
  return file;
}

// The doubles in their shortest text, one space after each.
const std::string& Numbers() {
  static const std::string numbers = [] {
    std::string text;
    char digits[32];
    for (double value : Doubles()) {
      const auto result = std::to_chars(digits, digits + sizeof digits, value);
      text.append(digits, result.ptr);
      text += ' ';
    }
    return text;
  }();
  return numbers;
}

void FormatDoubles(benchmark::State& state) {
  const std::vector<double>& doubles = Doubles();
  std::string text;
  text.reserve(Numbers().size());
  for (auto _ : state) {
    text.clear();
    char digits[32];
    for (double value : doubles) {
      const auto result = std::to_chars(digits, digits + sizeof digits, value);
      text.append(digits, result.ptr);
      text += ' ';
    }
    benchmark::DoNotOptimize(text.data());
  }
}

void ParseDoubles(benchmark::State& state) {
  const std::string& text = Numbers();
  std::vector<double> doubles(Doubles().size());
  for (auto _ : state) {
    const char* next = text.data();
    const char* end = next + text.size();
    for (double& value : doubles) {
      next = std::from_chars(next, end, value).ptr + 1;
    }
    benchmark::DoNotOptimize(doubles.data());
  }
}

void WriteWeightWindows(benchmark::State& state) {
  const QnWeightWindowStore& store = Store();
  NullBuffer discard;
  std::ostream out(&discard);
  for (auto _ : state) {
    QnWriteWeightWindows(out, store);
    benchmark::ClobberMemory();
  }
  state.SetLabel(Target{FormatFloorName(), kFileRatio}.Label());
}

void ReadWeightWindows(benchmark::State& state) {
  const BenchGeometry& geometry = BenchGeometry::Instance();
  for (auto _ : state) {
    auto store = std::make_unique<QnWeightWindowStore>(geometry.World());
    TextBuffer text(File());
    std::istream in(&text);
    bool read = QnReadWeightWindows(in, *store);
    benchmark::DoNotOptimize(read);
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetLabel(Target{ParseFloorName(), kFileRatio}.Label());
}

// What the store itself takes to register the same cells and bands, each
// cell's bands set in one map that is reused, as the reader does: the part
// of reading that no reader can save.
void RegisterWeightWindows(benchmark::State& state) {
  const BenchGeometry& geometry = BenchGeometry::Instance();
  const std::vector<double>& doubles = Doubles();
  std::map<double, double> bands;
  for (double bound : UpperBounds()) bands.emplace_hint(bands.end(), bound, 0);
  for (auto _ : state) {
    auto store = std::make_unique<QnWeightWindowStore>(geometry.World());
    auto value = doubles.begin();
    for (int r = 0; r < kCells; ++r) {
      for (auto& band : bands) {
        band.second = value[1];
        value += 2;
      }
      store->AddUpperEboundLowerWeightPairs(geometry.Cell(r), bands);
    }
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetLabel(Target{ParseFloorName()}.Label());
}

[[maybe_unused]] const bool gRegistered = [] {
  const auto unit = benchmark::kMillisecond;
  benchmark::RegisterBenchmark(FormatFloorName().c_str(), FormatDoubles)
      ->Unit(unit);
  benchmark::RegisterBenchmark(ParseFloorName().c_str(), ParseDoubles)
      ->Unit(unit);
  benchmark::RegisterBenchmark(
      ("BiasingFile/WriteWeightWindows" + Size()).c_str(), WriteWeightWindows)
      ->Unit(unit);
  benchmark::RegisterBenchmark(
      ("BiasingFile/ReadWeightWindows" + Size()).c_str(), ReadWeightWindows)
      ->Unit(unit);
  benchmark::RegisterBenchmark(
      ("BiasingFile/RegisterWeightWindows" + Size()).c_str(),
      RegisterWeightWindows)
      ->Unit(unit);
  return true;
}();

}  // namespace

}  // namespace qnbench
