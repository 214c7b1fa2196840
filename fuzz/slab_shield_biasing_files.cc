// Reads any text as a biasing file of qn-slab-shield (--load-importances,
// --load-windows) for a shield of 1 to 8 layers, and checks the outcome: a
// refusal is one printable line; what is taken has one entry per region,
// positive importances or windows that hold the beam's energy, and a
// biasing built from it writes a file that reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Biasing.hh"
#include "BiasingFiles.hh"
#include "Problem.hh"
#include "SlabGeometry.hh"
#include "support/Check.hh"

using qnfuzz::Fail;
using slabshield::GivenBiasing;
using slabshield::Method;

namespace {

using qnfuzz::Printable;
using qnfuzz::SameBits;

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i], b[i])) return false;
  }
  return true;
}

bool SameBits(const std::vector<std::map<double, double>>& a,
              const std::vector<std::map<double, double>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (auto x = a[i].begin(), y = b[i].begin(); x != a[i].end(); ++x, ++y) {
      if (!SameBits(x->first, y->first) || !SameBits(x->second, y->second)) {
        return false;
      }
    }
  }
  return true;
}

// The file a biasing built from `given` writes.
std::string Written(Method method, int layers, const GivenBiasing& given) {
  const slabshield::SlabGeometry geometry(layers);
  const auto biasing = slabshield::MakeBiasing(
      method, geometry, slabshield::BiasingParameters{}, given);
  std::ostringstream out;
  biasing->WriteFile(out);
  if (!out) Fail("a biasing built from a file taken does not write");
  return out.str();
}

template <typename Values, typename Read, typename Check>
void Take(const std::string& text, int layers, Method method, const Read& read,
          Values GivenBiasing::*field, const Check& check) {
  Values values;
  try {
    std::istringstream in(text);
    values = read(in, layers);
  } catch (const std::runtime_error& error) {
    const std::string what = error.what();
    if (what.empty() || !Printable(what)) Fail("refused with: " + what);
    return;
  }
  if (values.size() != static_cast<std::size_t>(layers) + 2) {
    Fail("not one entry per region");
  }
  for (const auto& value : values) check(value);
  GivenBiasing given;
  given.*field = values;
  std::istringstream again(Written(method, layers, given));
  if (!SameBits(read(again, layers), values)) {
    Fail("a file written from a file taken reads back otherwise");
  }
}

}  // namespace

// The first byte: bit 0, windows (else importances); bits 1-3, the layers
// less one. The rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const bool windows = (data[0] & 1) != 0;
  const int layers = ((data[0] >> 1) & 7) + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (windows) {
    Take(text, layers, Method::kWeightWindow, slabshield::ReadWindows,
         &GivenBiasing::windows, [](const std::map<double, double>& bands) {
           if (bands.upper_bound(slabshield::BeamEnergy()) == bands.end()) {
             Fail("windows without a band for the beam's energy");
           }
         });
  } else {
    Take(text, layers, Method::kImportance, slabshield::ReadImportances,
         &GivenBiasing::importances, [](double importance) {
           if (!(importance > 0.0)) Fail("an importance that is not positive");
         });
  }
  return 0;
}
