/*
 * Prints a banner of its own for the first scorer store of the process, behind a flag separate
 * from the scorers', so a program using both gets both.
 */
#include "QnVCellScorerStore.hh"

#include <atomic>
#include <ostream>

#include "QnIOS.hh"

QnVCellScorerStore::QnVCellScorerStore() {
  // Cleared by whichever construction comes first, in any thread.
  static std::atomic<bool> warn{true};
  // With a separate load and store two threads could both read true; exchange hands true to one
  // caller.
  if (warn.exchange(false)) {
    Qncout << "--------------------------------------------------------"
           << std::endl
           << "WARNING: Class  <QnVCellScorerStore>  is  now obsolete |"
           << std::endl
           << "         and will be removed starting from next Ulvaro |"
           << std::endl
           << "         major release.  Please, consider switching to |"
           << std::endl
           << "         general purpose scoring functionality.        |"
           << std::endl
           << "--------------------------------------------------------"
           << std::endl;
  }
}

QnVCellScorerStore::~QnVCellScorerStore() = default;
