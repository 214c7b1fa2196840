#ifndef QNSPLITLIMIT_HH
#define QNSPLITLIMIT_HH

/// \file
/// Caps on the splits of biasing decisions, per decision and per history.

#include <cmath>
#include <iosfwd>

#include "QnNsplit_Weight.hh"
#include "QnString.hh"

/// Caps the splits of any biasing decision, per decision and per history,
/// so that a steep set of importances or windows cannot make one history
/// grow without bound. The total weight of a decision is kept and no random
/// number is drawn. One object serves one thread at a time.
///
/// A host applies it to every decision before carrying it out:
///
///     limit.BeginHistory();                       // at each new history
///     QnNsplit_Weight nw = limit.Apply(algorithm.Calculate(...));
class QnSplitLimit {
 public:
  /// A decision splits into at most `maxCopiesPerDecision` particles, and a
  /// history makes at most `maxCopiesPerHistory` copies (a split into n
  /// particles makes n - 1). A maximum below 1 is reported and 1 is used.
  QnSplitLimit(int maxCopiesPerDecision, long maxCopiesPerHistory);

  /// Starts a new history: its count of copies starts at 0. The first
  /// history starts at construction.
  void BeginHistory();

  /// The decision to carry out instead of `decision` {n, w}, with the total
  /// weight P = n * w as computed in double precision:
  /// - a kill (n = 0) or a pass (n = 1) is returned unchanged;
  /// - a split into more than the maximum m particles is capped to {m, P / m},
  ///   whose weight is the double nearest to P / m: m copies carry P up to
  ///   that one rounding (a relative error of at most 2^-53);
  /// - a split, capped or not, that would take the history's copies past its
  ///   budget is refused instead: {1, P}, the particle goes on alone with the
  ///   whole weight;
  /// - any other split is returned unchanged; each split carried out adds
  ///   its particles less one to the history's copies.
  /// A decision with n < 0 or whose weight or total weight is not finite is
  /// reported and becomes the kill {0, 0.0}: no count or weight of it can be
  /// carried out. Allocates nothing unless it reports. Inline: a host pays
  /// a few comparisons for it, not a call.
  QnNsplit_Weight Apply(const QnNsplit_Weight& decision);

  /// The most particles one decision may make, in use.
  int GetMaxCopiesPerDecision() const { return fMaxCopiesPerDecision; }
  /// The most copies one history may make, in use.
  long GetMaxCopiesPerHistory() const { return fMaxCopiesPerHistory; }
  /// The copies made in the current history.
  long GetHistoryCopies() const {
    return fMaxCopiesPerHistory - fRemainingCopies;
  }
  /// Splits capped to the maximum per decision (within the budget).
  long GetCappedDecisions() const { return fCapped; }
  /// Splits refused by the budget of their history.
  long GetRefusedDecisions() const { return fRefused; }
  /// Histories in which the budget refused at least one split.
  long GetHistoriesAtBudget() const {
    return fHistoriesAtBudget + (fHistoryAtBudget ? 1 : 0);
  }

 private:
  void Error(const QnString& message) const;
  /// The report of a senseless decision, and the kill that replaces it.
  QnNsplit_Weight Reject() const;
  /// For a negative count or a weight beyond kSafeWeight: whether the
  /// decision is sound all the same (n >= 0 and n * w finite).
  static bool IsSound(const QnNsplit_Weight& decision);
  /// A split of n > 1 particles of total weight `total` that takes more than
  /// the maximum or more copies than the history has left.
  QnNsplit_Weight Limit(const QnNsplit_Weight& decision, double total);

  /// Below it, n * w cannot overflow for any count that fits an int.
  static constexpr double kSafeWeight = 0x1p990;

  int fMaxCopiesPerDecision;
  long fMaxCopiesPerHistory;
  long fRemainingCopies;          // of the current history's budget
  bool fHistoryAtBudget = false;  // whether the budget refused a split
  long fCapped = 0;
  long fRefused = 0;
  long fHistoriesAtBudget = 0;  // before the current history
};

/// Writes "capped <c> decisions to <m> particles, refused <r> splits past <b>
/// copies in <h> histories" (singular where a count is 1) and a newline, in
/// the stream's current formatting. Does not flush.
std::ostream& operator<<(std::ostream& out, const QnSplitLimit& limit);

inline QnNsplit_Weight QnSplitLimit::Apply(const QnNsplit_Weight& decision) {
  const int n = decision.fN;
  // NaN fails the test too.
  if ((n < 0 || !(std::fabs(decision.fW) <= kSafeWeight)) &&
      !IsSound(decision)) {
    return Reject();
  }
  if (n <= 1) return decision;
  if (n <= fMaxCopiesPerDecision && n - 1 <= fRemainingCopies) {
    fRemainingCopies -= n - 1;
    return decision;
  }
  return Limit(decision, n * decision.fW);
}

inline QnNsplit_Weight QnSplitLimit::Limit(const QnNsplit_Weight& decision,
                                           double total) {
  const int n = decision.fN;
  const int m = n < fMaxCopiesPerDecision ? n : fMaxCopiesPerDecision;
  if (m - 1 > fRemainingCopies) {
    ++fRefused;
    fHistoryAtBudget = true;
    return {1, total};
  }
  fRemainingCopies -= m - 1;
  ++fCapped;
  return {m, total / m};
}

#endif
