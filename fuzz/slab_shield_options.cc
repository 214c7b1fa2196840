// Reads decoded command-line values of qn-slab-shield with ReadSettings,
// the example's reader of its command line, and checks the outcome: a fault
// is one printable line that names an option and leaves the settings as
// they were; accepted settings lie within every limit and hold the values
// given. The whole-number reader is checked against the number reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Options.hh"
#include "support/Check.hh"
#include "support/FuzzInput.hh"

using qnfuzz::Fail;
using qnfuzz::FuzzInput;
using slabshield::GivenValues;
using slabshield::Settings;
using slabshield::ValueOption;
using slabshield::ValueOptions;

namespace {

// Texts on the edges of the readers.
const char* const kWords[] = {
    "",
    "-",
    "+",
    ".",
    "e",
    "--",
    "--json",
    "0",
    "-0",
    "+0",
    "1",
    "-1",
    "0.5",
    "1e6",
    "1e-400",
    "1e400",
    "nan",
    "inf",
    "-inf",
    "1e18",
    "999999999999999999",
    "1e10",
    "10000000001",
    "1e9",
    "1000000001",
    "1e12",
    "1000000000001",
    "4294967295",
    "4294967296",
    "100000",
    "20",
    "21",
    "500",
    "500.0001",
    "2.5e3",
    "1.5",
    "0x10",
    " 1",
    "1 ",
    "rod",
    "slab3d",
    "all",
    "analog",
    "importance",
    "weight-window",
    "1e99999999999999999999",
    ".5e1",
    "5.",
};

// Picks one of four sources for an option value: raw bytes, which may include NULs and control
// characters, a word from the table, a printed double, or a whole number with optional sign,
// fraction and exponent.
std::string Text(FuzzInput& input) {
  switch (input.Below(4)) {
    case 0: {
      std::string text;
      const std::size_t length = input.Below(48);
      for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>(input.Byte());
      }
      return text;
    }
    case 1:
      return kWords[input.Below(sizeof kWords / sizeof kWords[0])];
    case 2: {
      char text[64];
      // %.17g keeps enough digits to read back the same double, while %g rounds to six: 1/3
      // becomes 0.33333333333333331 or 0.333333. Non-finite values come out as words such as inf
      // and nan.
      std::snprintf(text, sizeof text, input.Bool() ? "%.17g" : "%g",
                    input.Double());
      return text;
    }
    default: {
      // A whole number, perhaps with a fraction of zeros and an exponent.
      const std::uint64_t value = input.Uint64() >> input.Below(64);
      // The shift by 0 to 63 bits spreads the values over all lengths, and an unshifted one can
      // exceed the int64_t range. With value 12, a sign, a fraction and exponent 5, the text is
      // -12.0e5.
      std::string text = (input.Bool() ? "-" : "") + std::to_string(value);
      if (input.Bool()) text += ".0";
      if (input.Bool()) text += "e" + std::to_string(input.Below(24));
      return text;
    }
  }
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and count as
// below 0x20. Bytes from 0x80 up pass, and so does an empty text, so the caller tests for
// emptiness itself.
bool Printable(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

// Works in one direction only: a text that ParseWholeNumber refuses proves nothing about
// ParseNumber and is let go.
void CheckWholeNumber(const std::string& text) {
  const std::optional<std::int64_t> whole = slabshield::ParseWholeNumber(text);
  if (!whole) return;
  // Every whole number is also a number, and the same one.
  const std::optional<double> number = slabshield::ParseNumber(text);
  if (!number) Fail("\"" + text + "\" is whole but not a number");
  const double exact = static_cast<double>(*whole);
  // An int64_t beyond 2^53 need not fit a double, so a relative margin is left: about 1000 at
  // 1e18. At 0 the margin is 0 and the number must be zero too. The negated form makes a NaN fail.
  if (!(std::fabs(*number - exact) <= 1e-15 * std::fabs(exact))) {
    Fail("\"" + text + "\" reads as " + std::to_string(*whole) + " and as " +
         qnfuzz::Printed(*number));
  }
}

// Runs only after ReadSettings has returned no fault. The limits come first, so the later checks,
// the note among them, work on settings already known to be in range.
void CheckAccepted(const GivenValues& given, const Settings& s) {
  const auto& p = s.problem;
  const auto& b = s.biasing;
  // Each range is written as !(inside), so a NaN, which fails every ordered comparison, counts as
  // outside. The signbit test refuses a scatter of -0.0, which >= 0 lets by. The ratio is known to
  // be positive and finite before log10 sees it, since || stops at the first failure. Its decades
  // add up over layers - 1 steps: a ratio of 10 with 8 layers gives 1 * 7 = 7, and fabs makes 0.1
  // give the same.
  if (!(p.thickness > 0 && p.thickness <= slabshield::kMaxThickness) ||
      !(p.layers >= 1 && p.layers <= slabshield::kMaxLayers) ||
      !(p.scatter >= 0 && p.scatter <= 1) || std::signbit(p.scatter) ||
      !(s.histories >= 1 && s.histories <= slabshield::kMaxHistories) ||
      !(b.importanceRatio > 0 && std::isfinite(b.importanceRatio)) ||
      !(std::fabs(std::log10(b.importanceRatio)) * (p.layers - 1) <=
        slabshield::kMaxImportanceDecades) ||
      !(b.upperFactor > 1 && b.upperFactor <= slabshield::kMaxWindowFactor) ||
      !(b.survivalFactor >= 1 && b.survivalFactor <= b.upperFactor) ||
      !(b.rouletteLimit >= 1 && b.rouletteLimit <= 1000000) ||
      !(b.maxSplit >= 1 && b.maxSplit <= slabshield::kMaxSplit) ||
      !(b.maxHistoryCopies >= 1 &&
        b.maxHistoryCopies <= slabshield::kMaxHistoryCopies) ||
      !(b.learnIterations >= 1 &&
        b.learnIterations <= slabshield::kMaxLearnIterations) ||
      !(b.learnHistories >= 1 &&
        b.learnHistories <= slabshield::kMaxHistories) ||
      s.methods.empty()) {
    Fail("accepted settings beyond a limit");
  }
  // Returns a pointer into the given values, or null for an option that was not given, whose check
  // is then skipped or turned round.
  auto value = [&given](const char* name) -> const std::string* {
    const auto it = given.find(name);
    return it == given.end() ? nullptr : &it->second;
  };
  if (const std::string* text = value("--histories")) {
    // An empty optional is unequal to every number, so this also fails when settings were accepted
    // from a text that ParseWholeNumber refuses. The comparisons below rely on the same rule.
    if (slabshield::ParseWholeNumber(*text) != s.histories) {
      Fail("--histories " + *text + " read as " + std::to_string(s.histories));
    }
  }
  if (const std::string* text = value("--seed")) {
    if (slabshield::ParseWholeNumber(*text) !=
        static_cast<std::int64_t>(s.seed)) {
      Fail("--seed " + *text + " read as " + std::to_string(s.seed));
    }
  }
  if (const std::string* text = value("--max-history-copies")) {
    if (slabshield::ParseWholeNumber(*text) != b.maxHistoryCopies) {
      Fail("--max-history-copies " + *text + " read as " +
           std::to_string(b.maxHistoryCopies));
    }
  }
  if (const std::string* text = value("--learn-histories")) {
    if (slabshield::ParseWholeNumber(*text) != b.learnHistories) {
      Fail("--learn-histories " + *text + " read as " +
           std::to_string(b.learnHistories));
    }
  }
  if (const std::string* text = value("--learn-iterations")) {
    if (slabshield::ParseWholeNumber(*text) != b.learnIterations) {
      Fail("--learn-iterations " + *text + " read as " +
           std::to_string(b.learnIterations));
    }
  }
  if (const std::string* text = value("--thickness")) {
    // No margin here: the setting must be the very double that ParseNumber returns.
    if (slabshield::ParseNumber(*text) != p.thickness) {
      Fail("--thickness " + *text + " read differently");
    }
  }
  for (const char* name : {"--json", "--plot"}) {
    // The third character tells the two names apart.
    const std::string& path = name[2] == 'j' ? s.jsonPath : s.plotPath;
    const std::string* text = value(name);
    // A path that was not given must be empty. A given one must match its text and not be empty,
    // so accepting an empty path is a failure as well.
    if ((text == nullptr && !path.empty()) ||
        (text != nullptr && (path != *text || path.empty()))) {
      Fail(std::string(name) + " read as \"" + path + "\"");
    }
  }
  if (s.importanceRatioGiven != (value("--importance-ratio") != nullptr)) {
    Fail("whether the importance ratio was given");
  }
  // The note needs no more than sound settings.
  const std::optional<std::string> note =
      slabshield::ImportanceRatioNote(p, b, s.importanceRatioGiven);
  // The quiet range is the same for a ratio and its inverse: a limit of 100 would make it 0.01 to
  // 100, ends included. The note must be present exactly when the ratio lies outside, whether or
  // not the ratio was given, so a missing note fails here too.
  const bool outside =
      b.importanceRatio > slabshield::kMaxQuietImportanceRatio ||
      b.importanceRatio < 1 / slabshield::kMaxQuietImportanceRatio;
  if (note.has_value() != outside) Fail("a note for a ratio within range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  const std::vector<ValueOption>& options = ValueOptions();
  GivenValues given;
  for (int i = 0; i < 24 && !input.Empty(); ++i) {
    const std::string text = Text(input);
    CheckWholeNumber(text);
    // An option drawn again keeps only its latest text, though each text has been through
    // CheckWholeNumber.
    given[options[input.Below(options.size())].name] = text;
  }
  if (input.Bool()) given["--unknown"] = "1";

  Settings settings;
  // No accepted count can be -1, as CheckAccepted wants at least 1. The mark must survive a fault,
  // and must be replaced on success even without --histories.
  settings.histories = -1;
  const std::optional<std::string> fault =
      slabshield::ReadSettings(given, settings);
  if (fault) {
    if (fault->empty() || !Printable(*fault)) {
      Fail("a fault that is not one printable line: " + *fault);
    }
    // Searching backwards from position 0 can match only at the start, so these are prefix tests.
    if (fault->rfind("--", 0) != 0 && fault->rfind("unknown option", 0) != 0) {
      Fail("a fault that names no option: " + *fault);
    }
    if (settings.histories != -1) Fail("settings changed by a fault");
    return 0;
  }
  CheckAccepted(given, settings);
  return 0;
}
