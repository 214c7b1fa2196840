/*
 * Prints an obsolescence banner to Qncout when the first scorer of the process is built, whatever
 * its derived class, and nothing for later ones.
 */
#include "QnVCellScorer.hh"

#include <atomic>
#include <ostream>

#include "QnIOS.hh"

QnVCellScorer::QnVCellScorer() {
  // Cleared by whichever construction comes first, in any thread.
  static std::atomic<bool> warn{true};
  // exchange stores false and returns the old value in one step, so of several threads arriving
  // together exactly one prints.
  if (warn.exchange(false)) {
    Qncout << "--------------------------------------------------------"
           << std::endl
           << "WARNING: Class  <QnVCellScorer>  is  now obsolete.  It |"
           << std::endl
           << "         will be removed starting from the next Ulvaro |"
           << std::endl
           << "         major release.  Please, consider switching to |"
           << std::endl
           << "         general purpose scoring functionality.        |"
           << std::endl
           << "--------------------------------------------------------"
           << std::endl;
  }
}

QnVCellScorer::~QnVCellScorer() = default;
