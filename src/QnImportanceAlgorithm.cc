#include "QnImportanceAlgorithm.hh"

#include <CLHEP/Random/Random.h>

#include <limits>
#include <sstream>

#include "QnException.hh"

namespace {

// An engine exists before the first draw.
[[maybe_unused]] const int gRandomInstance = CLHEP::HepRandom::createInstance();

constexpr int kMaxCount = std::numeric_limits<int>::max();

}  // namespace

QnImportanceAlgorithm::QnImportanceAlgorithm() : fWarned(false) {}

QnImportanceAlgorithm::~QnImportanceAlgorithm() = default;

QnNsplit_Weight QnImportanceAlgorithm::Calculate(double ipre, double ipost,
                                                 double init_w) const {
  if (!(ipost > 0.)) return {0, 0.0};
  if (!(ipre > 0.)) Error("Calculate() - ipre==0.");

  const double ipre_over_ipost = ipre / ipost;
  if ((ipre_over_ipost < 0.25 || ipre_over_ipost > 4) && !fWarned) {
    std::ostringstream message;
    message << "Calculate() - ipre_over_ipost ! in [0.25, 4]." << '\n'
            << "ipre_over_ipost = " << ipre_over_ipost << ".";
    Warning(message.str());
    fWarned = true;
    if (ipre_over_ipost <= 0) Error("Calculate() - ipre_over_ipost<=0.");
  }
  if (init_w <= 0.) Error("Calculate() - iniitweight<= 0. found!");

  // Zero, negative or NaN: no count means anything.
  if (!(ipre_over_ipost > 0.)) return {0, 0.0};

  const double inv = 1.0 / ipre_over_ipost;
  const double weight = init_w * ipre_over_ipost;
  if (ipre_over_ipost < 1) {
    if (!(inv < kMaxCount)) return {kMaxCount, weight};
    const int n = static_cast<int>(inv);
    if (static_cast<double>(n) == inv) return {n, weight};
    if (CLHEP::HepRandom::getTheEngine()->flat() < inv - n) {
      return {n + 1, weight};
    }
    return {n, weight};
  }
  if (ipre_over_ipost > 1) {
    if (CLHEP::HepRandom::getTheEngine()->flat() < 1 - inv) return {0, 0.0};
    return {1, weight};
  }
  return {1, weight};
}

void QnImportanceAlgorithm::Error(const QnString& message) const {
  QnException("QnImportanceAlgorithm::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}

void QnImportanceAlgorithm::Warning(const QnString& message) const {
  QnException("QnImportanceAlgorithm::Warning()", "GeomBias1001", QnWarning,
              message.c_str());
}
