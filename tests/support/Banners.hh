/*
 * Supplies the expected obsolescence banners of the two scorer interfaces, and minimal scorers and
 * stores to trigger or pass around in tests. A test picks one of the line lists and turns it into
 * the whole expected text with BannerText, or into the expected flush positions with
 * BannerFlushes. Both count one newline per line, so the last flush position equals the length of
 * the text.
 */
#ifndef QNTEST_BANNERS_HH
#define QNTEST_BANNERS_HH

#include <cstddef>
#include <string>
#include <vector>

#include "QnGeometryCell.hh"
#include "QnVCellScorer.hh"
#include "QnVCellScorerStore.hh"

namespace qntest {

// The six lines each scorer interface announces itself with.
inline const std::vector<std::string>& ScorerBannerLines() {
  // Built once, at the first call, and kept until the program ends, so the returned reference
  // stays valid. The double spaces belong to the expected text.
  static const std::vector<std::string> lines{
      "--------------------------------------------------------",
      "WARNING: Class  <QnVCellScorer>  is  now obsolete.  It |",
      "         will be removed starting from the next Ulvaro |",
      "         major release.  Please, consider switching to |",
      "         general purpose scoring functionality.        |",
      "--------------------------------------------------------"};
  return lines;
}

inline const std::vector<std::string>& ScorerStoreBannerLines() {
  static const std::vector<std::string> lines{
      "--------------------------------------------------------",
      "WARNING: Class  <QnVCellScorerStore>  is  now obsolete |",
      "         and will be removed starting from next Ulvaro |",
      "         major release.  Please, consider switching to |",
      "         general purpose scoring functionality.        |",
      "--------------------------------------------------------"};
  return lines;
}

// The lines, each with its newline.
inline std::string BannerText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// The length of the text after each line: one flush per line.
inline std::vector<std::size_t> BannerFlushes(
    const std::vector<std::string>& lines) {
  std::vector<std::size_t> flushes;
  std::size_t length = 0;
  for (const std::string& line : lines) {
    // The 1 is the newline that BannerText adds: lines of 2 and 1 characters give 3 and 5. An
    // empty list gives no flushes.
    length += line.size() + 1;
    flushes.push_back(length);
  }
  return flushes;
}

// Scorers that score nothing.
class SilentScorer : public QnVCellScorer {
 public:
  void ScoreExit(const QnGeometryCellStep&, double) override {}
  void ScoreEntry(const QnGeometryCellStep&, double) override {}
  void ScoreInside(const QnGeometryCellStep&, double) override {}
};

// Adds nothing but a dynamic type of its own, distinct from SilentScorer.
class OtherScorer : public SilentScorer {};

// A store that gives the same scorer for every cell.
class SingleScorerStore : public QnVCellScorerStore {
 public:
  // The store keeps a reference and does not own the scorer, which must outlive it.
  explicit SingleScorerStore(QnVCellScorer& scorer) : fScorer(scorer) {}
  QnVCellScorer* FindScorer(const QnGeometryCell&) override { return &fScorer; }

 private:
  QnVCellScorer& fScorer;
};

// Has no scorer for any cell, so its callers get null.
class EmptyScorerStore : public QnVCellScorerStore {
 public:
  QnVCellScorer* FindScorer(const QnGeometryCell&) override { return nullptr; }
};

}  // namespace qntest

#endif
