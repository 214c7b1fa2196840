#include "QnImportanceAlgorithm.hh"

#include <CLHEP/Random/Random.h>

#include <limits>
#include <sstream>

#include "QnException.hh"

namespace {

// An engine exists before the first draw.
[[maybe_unused]] const int gRandomInstance = CLHEP::HepRandom::createInstance();

constexpr int kMaxCount = std::numeric_limits<int>::max();

// True unless the ratio lies below 0.25 or above 4; NaN counts as inside.
inline bool InWarningRange(double ipre_over_ipost) {
  return !(ipre_over_ipost < 0.25 || ipre_over_ipost > 4);
}

}  // namespace

QnImportanceAlgorithm::QnImportanceAlgorithm() : fWarned(false) {}

QnImportanceAlgorithm::~QnImportanceAlgorithm() = default;

QnNsplit_Weight QnImportanceAlgorithm::Calculate(double ipre, double ipost,
                                                 double init_w) const {
  if (!(ipost > 0.)) return {0, 0.0};

  const double ipre_over_ipost = ipre / ipost;
  // Valid input reports nothing and so takes no string or stream.
  if (!(ipre > 0.) || !(init_w > 0.) ||
      (!fWarned && !InWarningRange(ipre_over_ipost))) {
    ReportInput(ipre, ipre_over_ipost, init_w);
  }

  // Zero, negative or NaN: no count means anything.
  if (!(ipre_over_ipost > 0.)) return {0, 0.0};

  const double inv = 1.0 / ipre_over_ipost;
  const double weight = init_w * ipre_over_ipost;
  if (ipre_over_ipost < 1) {
    // A count beyond int is clamped, and its copies share init_w, so that no
    // weight is lost.
    if (!(inv <= kMaxCount)) return {kMaxCount, init_w / kMaxCount};
    const int n = static_cast<int>(inv);
    if (static_cast<double>(n) == inv) return {n, weight};
    // The threshold is ready before the draw, and the draw selects the
    // outcome instead of branching on it: a branch on a deviate cannot be
    // predicted, and a mispredicted one costs about half a draw.
    const double fraction = inv - n;
    const bool extra = CLHEP::HepRandom::getTheEngine()->flat() < fraction;
    return {n + (extra ? 1 : 0), weight};
  }
  if (ipre_over_ipost > 1) {
    const double killProbability = 1 - inv;
    const bool killed =
        CLHEP::HepRandom::getTheEngine()->flat() < killProbability;
    return {killed ? 0 : 1, killed ? 0.0 : weight};
  }
  return {1, weight};
}

// Out of line and cold: the decision's own path stays free of the message
// building, its stack frame and its spills.
[[gnu::cold, gnu::noinline]] void QnImportanceAlgorithm::ReportInput(
    double ipre, double ipre_over_ipost, double init_w) const {
  if (!(ipre > 0.)) Error("Calculate() - ipre==0.");
  if (!InWarningRange(ipre_over_ipost) && !fWarned) {
    std::ostringstream message;
    message << "Calculate() - ipre_over_ipost ! in [0.25, 4]." << '\n'
            << "ipre_over_ipost = " << ipre_over_ipost << ".";
    Warning(message.str());
    fWarned = true;
    if (ipre_over_ipost <= 0) Error("Calculate() - ipre_over_ipost<=0.");
  }
  // NaN included: a weight that is not a positive number.
  if (!(init_w > 0.)) Error("Calculate() - iniitweight<= 0. found!");
}

void QnImportanceAlgorithm::Error(const QnString& message) const {
  QnException("QnImportanceAlgorithm::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}

void QnImportanceAlgorithm::Warning(const QnString& message) const {
  QnException("QnImportanceAlgorithm::Warning()", "GeomBias1001", QnWarning,
              message.c_str());
}
