#ifndef QNTEST_TABLELOOKUPS_HH
#define QNTEST_TABLELOOKUPS_HH

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QnIStore.hh"
#include "QnImportanceTable.hh"
#include "QnTableCursor.hh"
#include "QnWeightWindowStore.hh"
#include "QnWeightWindowTable.hh"
#include "RecordingReporter.hh"
#include "StoreCases.hh"

namespace qntest {

// One lookup: IsKnown of the cell, or its value (at the energy, for a
// weight window).
struct Lookup {
  QnGeometryCell cell;
  double energy;
  bool isKnown;
};

// What a lookup gave: the value's bits (or whether known), the reports, and
// the ancestry questions it asked of the world.
struct Answer {
  unsigned long long bits = 0;
  std::vector<Report> reports;
  std::size_t ancestry = 0;
};

inline bool operator==(const Answer& a, const Answer& b) {
  return a.bits == b.bits && a.reports == b.reports && a.ancestry == b.ancestry;
}

// Every probe cell of the case: IsKnown, then the value at every probe
// energy of its bands (a cell the store does not hold at the fixed ones).
inline std::vector<Lookup> WindowLookups(const CaseGeometry& geometry,
                                         const StoreCase& c,
                                         const QnWeightWindowStore& store) {
  static const std::map<double, double> kNoBands;
  const QnCellLowerWeightMap& map = store.GetCellLowerWeightMap();
  std::vector<Lookup> lookups;
  for (const QnGeometryCell& cell : ProbeCells(geometry, c)) {
    lookups.push_back({cell, 0., true});
    const auto found = map.find(cell);
    for (double e :
         ProbeEnergies(found == map.end() ? kNoBands : found->second)) {
      lookups.push_back({cell, e, false});
    }
  }
  return lookups;
}

// Every probe cell of the case: IsKnown, then the importance.
inline std::vector<Lookup> ImportanceLookups(const CaseGeometry& geometry,
                                             const StoreCase& c) {
  std::vector<Lookup> lookups;
  for (const QnGeometryCell& cell : ProbeCells(geometry, c)) {
    lookups.push_back({cell, 0., true});
    lookups.push_back({cell, 0., false});
  }
  return lookups;
}

inline double Value(const QnWeightWindowStore& store, const Lookup& l) {
  return store.GetLowerWeight(l.cell, l.energy);
}
inline double Value(const QnIStore& store, const Lookup& l) {
  return store.GetImportance(l.cell);
}
inline double Value(const QnWeightWindowTable& table, const Lookup& l,
                    QnTableCursor& cursor) {
  return table.GetLowerWeight(l.cell, l.energy, cursor);
}
inline double Value(const QnImportanceTable& table, const Lookup& l,
                    QnTableCursor& cursor) {
  return table.GetImportance(l.cell, cursor);
}

// The store's answer, its reports given the table's origin.
template <class Store>
Answer AskStore(const Store& store, const Lookup& l,
                RecordingReporter& reporter, const CaseGeometry& geometry,
                const std::string& tableOrigin) {
  reporter.Clear();
  const std::size_t before = geometry.AncestryCalls();
  Answer answer;
  answer.bits = l.isKnown ? store.IsKnown(l.cell) : Bits(Value(store, l));
  answer.ancestry = geometry.AncestryCalls() - before;
  answer.reports = reporter.Reports();
  for (Report& report : answer.reports) report.origin = tableOrigin;
  return answer;
}

template <class Table>
Answer AskTable(const Table& table, const Lookup& l, QnTableCursor& cursor,
                RecordingReporter& reporter, const CaseGeometry& geometry) {
  reporter.Clear();
  const std::size_t before = geometry.AncestryCalls();
  Answer answer;
  answer.bits =
      l.isKnown ? table.IsKnown(l.cell, cursor) : Bits(Value(table, l, cursor));
  answer.ancestry = geometry.AncestryCalls() - before;
  answer.reports = reporter.Reports();
  return answer;
}

// How a table's cursor is used while its lookups are compared with the
// store's.
enum class CursorUse {
  kForward,   // one cursor, the lookups in order
  kBackward,  // the same cursor on, the lookups in reverse order
  kShuffled,  // the same cursor on, the lookups in a shuffled order
  kFresh,     // a new cursor for every lookup
  kForeign,   // for every lookup a copy of a cursor another table moved
};
constexpr CursorUse kCursorUses[] = {CursorUse::kForward, CursorUse::kBackward,
                                     CursorUse::kShuffled, CursorUse::kFresh,
                                     CursorUse::kForeign};

inline const char* CursorUseName(CursorUse use) {
  switch (use) {
    case CursorUse::kForward:
      return "forward";
    case CursorUse::kBackward:
      return "backward";
    case CursorUse::kShuffled:
      return "shuffled";
    case CursorUse::kFresh:
      return "fresh cursors";
    case CursorUse::kForeign:
      return "another table's cursors";
  }
  return "?";
}

// The cursors of `table` after each of its lookups, to hand to another.
template <class Table>
std::vector<QnTableCursor> MovedCursors(const Table& table,
                                        const std::vector<Lookup>& lookups) {
  const RecordingReporter swallowed;
  std::vector<QnTableCursor> cursors;
  QnTableCursor cursor;
  for (const Lookup& l : lookups) {
    if (l.isKnown) {
      table.IsKnown(l.cell, cursor);
    } else {
      Value(table, l, cursor);
    }
    cursors.push_back(cursor);
  }
  return cursors;
}

// The lines, each ended by a newline, as one text.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The lookups at which the table's answer is not the store's, in each of
// the cursor uses (all of them unless told); at most `limit` of them,
// described.
template <class Store, class Table>
std::vector<std::string> Mismatches(
    const Store& store, const Table& table, const std::vector<Lookup>& lookups,
    const CaseGeometry& geometry, const std::string& tableOrigin,
    const std::vector<QnTableCursor>& foreign,
    const std::vector<CursorUse>& uses = {std::begin(kCursorUses),
                                          std::end(kCursorUses)},
    std::size_t limit = 10) {
  RecordingReporter reporter;
  std::vector<std::string> mismatches;
  QnTableCursor cursor;
  for (CursorUse use : uses) {
    std::vector<std::size_t> order(lookups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (use == CursorUse::kBackward) std::reverse(order.begin(), order.end());
    if (use == CursorUse::kShuffled) {
      std::shuffle(order.begin(), order.end(), std::mt19937(26));
    }
    for (std::size_t n = 0; n < order.size(); ++n) {
      const Lookup& l = lookups[order[n]];
      if (use == CursorUse::kFresh) cursor = QnTableCursor();
      if (use == CursorUse::kForeign && !foreign.empty()) {
        cursor = foreign[n % foreign.size()];
      }
      const Answer expected =
          AskStore(store, l, reporter, geometry, tableOrigin);
      const Answer found = AskTable(table, l, cursor, reporter, geometry);
      if (found == expected) continue;
      std::ostringstream text;
      text << CursorUseName(use) << ": " << (l.isKnown ? "IsKnown" : "value")
           << " of " << l.cell << " at energy " << l.energy << ": " << std::hex
           << found.bits << " instead of " << expected.bits << std::dec << ", "
           << found.reports.size() << " reports instead of "
           << expected.reports.size() << ", " << found.ancestry
           << " ancestry questions instead of " << expected.ancestry;
      for (std::size_t r = 0;
           r < found.reports.size() && r < expected.reports.size(); ++r) {
        if (found.reports[r] != expected.reports[r]) {
          text << "; report " << r << ": " << found.reports[r] << " instead of "
               << expected.reports[r];
        }
      }
      mismatches.push_back(text.str());
      if (mismatches.size() >= limit) return mismatches;
    }
  }
  return mismatches;
}

}  // namespace qntest

#endif
