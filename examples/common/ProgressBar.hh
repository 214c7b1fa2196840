#ifndef QNEXAMPLE_PROGRESSBAR_HH
#define QNEXAMPLE_PROGRESSBAR_HH

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace qnexample {

// The width in columns of the terminal on standard error; 80 when unknown.
int TerminalWidth();

// True when standard error is a terminal.
bool StderrIsTerminal();

// The bar's line for `done` of `total` histories after `elapsed` seconds:
// the label, a bar, the percentage and an estimate of the time left, in
// fewer than `width` columns, so that the terminal never wraps it. A narrow
// terminal loses the bar first, then the end of the line.
std::string ProgressLine(const std::string& label, std::int64_t done,
                         std::int64_t total, double elapsed, int width);

// The seconds that `done` histories of a whole run would have taken at the
// pace of its phase under way, `phaseDone` histories in `phaseElapsed`
// seconds: given to ProgressLine as the elapsed time, it makes the time
// left that of every history left (later phases too) at that pace, which
// suits what follows better than the pace of a cheaper phase before.
// `elapsed`, the whole run's, until the phase has run half a second.
double ElapsedAtPhasePace(std::int64_t done, double elapsed,
                          std::int64_t phaseDone, double phaseElapsed);

// A one-line progress bar for a whole run, redrawn in place with carriage
// returns, that names the phase under way. A bar that is not enabled writes
// nothing at all.
class ProgressBar {
 public:
  // `width` is asked for the terminal's width at every redraw.
  ProgressBar(std::ostream& out, bool enabled,
              std::function<int()> width = TerminalWidth);

  // A run of `total` histories, in the phase `label`.
  void Begin(const std::string& label, std::int64_t total);
  // The next phase of the run (a method, a learning run): its label, and
  // the pace of the time left from here on. The same label changes nothing.
  void Phase(const std::string& label);
  // Redraws when the shown percentage changes, and every second.
  void Update(std::int64_t done);
  // Wipes the bar, so that other text can follow on a clean line.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  std::ostream& fOut;
  bool fEnabled;
  std::function<int()> fWidth;
  std::string fLabel;
  std::int64_t fTotal = 0;
  int fPercent = -1;
  Clock::time_point fStart;
  // Where the phase under way began: histories done and time.
  std::int64_t fPhaseDone = 0;
  Clock::time_point fPhaseStart;
  std::int64_t fDone = 0;
  Clock::time_point fDrawn;
  // Columns of the line on screen; 0 when none is.
  std::size_t fShown = 0;
};

}  // namespace qnexample

#endif
