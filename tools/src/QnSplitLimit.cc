#include "QnSplitLimit.hh"

#include <cmath>
#include <ostream>

#include "QnException.hh"

QnSplitLimit::QnSplitLimit(int maxCopiesPerDecision, long maxCopiesPerHistory)
    : fMaxCopiesPerDecision(maxCopiesPerDecision),
      fMaxCopiesPerHistory(maxCopiesPerHistory),
      fRemainingCopies(maxCopiesPerHistory) {
  if (fMaxCopiesPerDecision < 1) {
    Error(
        "QnSplitLimit() - maximum split per decision must be at least 1; "
        "1 is used.");
    fMaxCopiesPerDecision = 1;
  }
  if (fMaxCopiesPerHistory < 1) {
    Error(
        "QnSplitLimit() - maximum copies per history must be at least 1; "
        "1 is used.");
    fMaxCopiesPerHistory = 1;
  }
  fRemainingCopies = fMaxCopiesPerHistory;
}

void QnSplitLimit::BeginHistory() {
  if (fHistoryAtBudget) ++fHistoriesAtBudget;
  fRemainingCopies = fMaxCopiesPerHistory;
  fHistoryAtBudget = false;
}

// Out of line: no biasing algorithm gives such decisions in a sound run.
[[gnu::noinline]] bool QnSplitLimit::IsSound(const QnNsplit_Weight& decision) {
  // Not finite when the weight is not, and when n * w overflows; 0 * inf
  // and 0 * NaN are NaN.
  return decision.fN >= 0 && std::isfinite(decision.fN * decision.fW);
}

// Out of line and cold: Apply's inline path stays free of the report.
[[gnu::cold, gnu::noinline]] QnNsplit_Weight QnSplitLimit::Reject() const {
  Error(
      "Apply() - Counts must be 0 or more and weights finite numbers; the "
      "decision becomes a kill.");
  return {0, 0.0};
}

void QnSplitLimit::Error(const QnString& message) const {
  QnException("QnSplitLimit::Error()", "GeomBias0002", QnFatalError,
              message.c_str());
}

namespace {

// "<count> <noun>", with the noun's plural unless the count is 1.
struct Counted {
  long count;
  const char* one;
  const char* many;
};

std::ostream& operator<<(std::ostream& out, const Counted& c) {
  return out << c.count << ' ' << (c.count == 1 ? c.one : c.many);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const QnSplitLimit& limit) {
  return out << "capped "
             << Counted{limit.GetCappedDecisions(), "decision", "decisions"}
             << " to "
             << Counted{limit.GetMaxCopiesPerDecision(), "particle",
                        "particles"}
             << ", refused "
             << Counted{limit.GetRefusedDecisions(), "split", "splits"}
             << " past "
             << Counted{limit.GetMaxCopiesPerHistory(), "copy", "copies"}
             << " in "
             << Counted{limit.GetHistoriesAtBudget(), "history", "histories"}
             << '\n';
}
