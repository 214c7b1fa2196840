// Runs QnImportanceAlgorithm::Calculate on decoded importances and weights,
// with deviates from the input, and checks each answer, its draws and its
// reports against the rules of the decision. In the throwing mode the
// reporter throws at a decoded report of a call; the object must then go on
// as if that call had stopped there.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QnImportanceAlgorithm.hh"
#include "QnNsplit_Weight.hh"
#include "support/Check.hh"
#include "support/FuzzEngine.hh"
#include "support/FuzzInput.hh"
#include "support/GuardedCall.hh"
#include "support/RecordingReporter.hh"

using qnfuzz::FuzzInput;
using qnfuzz::Printed;
using qntest::Report;

namespace {

const char* const kIpreError = "Calculate() - ipre==0.";
const char* const kRatioError = "Calculate() - ipre_over_ipost<=0.";
const char* const kWeightError = "Calculate() - iniitweight<= 0. found!";

Report Error(const std::string& description) {
  return {"QnImportanceAlgorithm::Error()", "GeomBias0002", QnFatalError,
          description};
}

Report Warning(double ratio) {
  return {"QnImportanceAlgorithm::Warning()", "GeomBias1001", QnWarning,
          "Calculate() - ipre_over_ipost ! in [0.25, 4].\nipre_over_ipost = " +
              Printed(ratio) + "."};
}

// How a call decides, known before any deviate is drawn.
enum class Decision {
  kKilled,      // no importance after, or no positive ratio: {0, 0.0}
  kClamped,     // 1/r beyond INT_MAX: {INT_MAX, w / INT_MAX}
  kWholeSplit,  // 1/r whole: {1/r, w r}
  kSplit,       // floor(1/r) copies, one more below the fraction
  kRoulette,    // survives with probability 1/r
  kPass,        // r == 1: {1, w}
};

struct Expectation {
  std::vector<Report> reports;
  std::size_t warning = 0;  // position of the warning in reports, from 1
  Decision decision = Decision::kKilled;
  double ratio = 0;
};

Expectation Expect(double ipre, double ipost, double weight, bool warned) {
  Expectation e;
  if (!(ipost > 0)) return e;
  if (!(ipre > 0)) e.reports.push_back(Error(kIpreError));
  const double r = ipre / ipost;
  e.ratio = r;
  if ((r < 0.25 || r > 4) && !warned) {
    e.reports.push_back(Warning(r));
    e.warning = e.reports.size();
    if (r <= 0) e.reports.push_back(Error(kRatioError));
  }
  if (!(weight > 0)) e.reports.push_back(Error(kWeightError));

  if (!(r > 0)) {
    e.decision = Decision::kKilled;
  } else if (r < 1) {
    const double inverse = 1.0 / r;
    if (inverse > INT_MAX) {
      e.decision = Decision::kClamped;
    } else if (std::floor(inverse) == inverse) {
      e.decision = Decision::kWholeSplit;
    } else {
      e.decision = Decision::kSplit;
    }
  } else if (r > 1) {
    e.decision = Decision::kRoulette;
  } else {
    e.decision = Decision::kPass;
  }
  return e;
}

std::size_t Draws(Decision d) {
  return d == Decision::kSplit || d == Decision::kRoulette ? 1 : 0;
}

QnNsplit_Weight Answer(const Expectation& e, double weight, double u) {
  const double w = weight * e.ratio;
  switch (e.decision) {
    case Decision::kKilled:
      return {0, 0.0};
    case Decision::kClamped:
      return {INT_MAX, weight / INT_MAX};
    case Decision::kWholeSplit:
      return {static_cast<int>(1.0 / e.ratio), w};
    case Decision::kSplit: {
      const double inverse = 1.0 / e.ratio;
      const double whole = std::floor(inverse);
      const int n = static_cast<int>(whole);
      return {u < inverse - whole ? n + 1 : n, w};
    }
    case Decision::kRoulette:
      if (u < 1 - 1.0 / e.ratio) return {0, 0.0};
      return {1, w};
    case Decision::kPass:
      return {1, weight};
  }
  return {0, 0.0};
}

std::string Call(double ipre, double ipost, double weight) {
  return "Calculate(" + Printed(ipre) + ", " + Printed(ipost) + ", " +
         Printed(weight) + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input(data, size);
  qntest::ScriptedEngine& engine = qnfuzz::InstalledFuzzEngine();
  engine.Feed([&input] { return input.Deviate(); });
  qntest::RecordingReporter reporter;
  const bool throwing = input.Bool();

  auto algorithm = std::make_unique<QnImportanceAlgorithm>();
  bool warned = false;
  while (!input.Empty()) {
    const std::uint8_t op = input.Byte();
    if ((op & 7) == 7) {
      algorithm = std::make_unique<QnImportanceAlgorithm>();
      warned = false;
      continue;
    }
    const std::size_t throwAt = throwing ? (op >> 3) & 3 : 0;
    const double ipre = input.Double();
    const double ipost = input.Double();
    const double weight = input.Double();
    const auto what = [&] { return Call(ipre, ipost, weight); };
    const Expectation e = Expect(ipre, ipost, weight, warned);

    engine.ResetDraws();
    const QnVImportanceAlgorithm& base = *algorithm;
    QnNsplit_Weight found;
    const auto call = [&] { found = base.Calculate(ipre, ipost, weight); };
    if (qnfuzz::GuardedCall(reporter, call, e.reports, throwAt, what)) {
      qnfuzz::ExpectDraws(engine.Draws(), Draws(e.decision), what);
      qnfuzz::ExpectAnswer(found, Answer(e, weight, engine.LastDeviate()),
                           what);
      warned = warned || e.warning != 0;
    } else {
      qnfuzz::ExpectDraws(engine.Draws(), 0, what);
      // The warning counts once its report has returned.
      warned = warned || (e.warning != 0 && e.warning < throwAt);
    }
  }
  engine.Feed(nullptr);
  return 0;
}
