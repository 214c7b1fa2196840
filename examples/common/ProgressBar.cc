/*
 * Draws a run's progress as one line that overwrites itself. Begin resets the counters and clocks
 * and draws at zero; Update works out the percentage, decides whether a redraw is due, and has
 * ProgressLine lay out the text for the current width. Phase moves the point from which
 * ElapsedAtPhasePace measures the pace, and TimeLeft extrapolates from that. Update and Clear
 * share fShown, the columns to blank out. The bar takes no lock itself, so threads that share one
 * must hold their own.
 */
#include "ProgressBar.hh"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace qnexample {

namespace {

constexpr int kDefaultWidth = 80;
constexpr std::size_t kLabelWidth = 14;
// "h:mm:ss left", the longest estimate below 100 hours.
constexpr std::size_t kTimeLeftWidth = 13;
// Narrower than this, the bar is left out.
constexpr int kMinBar = 10;

// "m:ss left" or "h:mm:ss left"; empty until there is a fair estimate.
std::string TimeLeft(std::int64_t done, std::int64_t total, double elapsed) {
  // Written as a negated comparison so that a NaN time gives no estimate either.
  if (done <= 0 || done >= total || !(elapsed >= 0.5)) return "";
  const double left =
      elapsed * static_cast<double>(total - done) / static_cast<double>(done);
  // From 100 hours on there is no estimate, which also keeps the cast to long in range.
  if (!(left < 360000.0)) return "";
  const long seconds = static_cast<long>(left + 0.5);
  char text[32];
  // 3725 seconds give 1, 62 % 60 = 2 and 5: "1:02:05 left".
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld left", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld left", seconds / 60,
                  seconds % 60);
  }
  return text;
}

}  // namespace

int TerminalWidth() {
  struct winsize size;
  // Zero columns counts as unknown and falls through to COLUMNS, where atoi turns text that is no
  // number into 0, which is refused too.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    const int width = std::atoi(columns);
    if (width > 0) return width;
  }
  return kDefaultWidth;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string ProgressLine(const std::string& label, std::int64_t done,
                         std::int64_t total, double elapsed, int width) {
  // Rounds down, so 999 of 1000 shows 99% and 100% means done.
  const int percent =
      total > 0 ? static_cast<int>(
                      100 * std::clamp<std::int64_t>(done, 0, total) / total)
                : 100;
  std::string name = label;
  if (name.size() < kLabelWidth) name.resize(kLabelWidth, ' ');
  char share[16];
  std::snprintf(share, sizeof share, "%3d%%", percent);
  // The estimate has room of its own from the start, so that the line keeps
  // its form while the run goes on.
  std::string left = TimeLeft(done, total, elapsed);
  // The max keeps a longer text whole: 359999.6 seconds round up to "100:00:00 left", 14
  // characters.
  left.resize(std::max(left.size(), kTimeLeftWidth), ' ');
  const std::string tail = share + ("  " + left);
  auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  };
  // The last column stays free: writing it makes some terminals wrap.
  const int room = width - 1;
  if (room < 1) return "";
  // The 4 is for " [" and "] ". At width 80 with a short label, 79 - (14 + 4 + 19) leaves a bar of
  // 42, of which 50% fills 21.
  const int bar = room - static_cast<int>(name.size() + 4 + tail.size());
  if (bar >= kMinBar) {
    const int filled = percent * bar / 100;
    return trimmed(name + " [" + std::string(filled, '#') +
                   std::string(bar - filled, '.') + "] " + tail);
  }
  // Narrower: no bar, then no estimate, then what fits.
  for (const std::string& line :
       {trimmed(label + " " + tail), label + " " + std::string(share)}) {
    if (static_cast<int>(line.size()) <= room) return line;
  }
  return (label + " " + share).substr(0, room);
}

double ElapsedAtPhasePace(std::int64_t done, double elapsed,
                          std::int64_t phaseDone, double phaseElapsed) {
  if (phaseDone <= 0 || !(phaseElapsed >= 0.5)) return elapsed;
  // With 300 done, 100 of them in a phase of 10 seconds, this gives 30 seconds; for a total of
  // 1000, TimeLeft then makes 30 * 700 / 300 = 70 seconds.
  return phaseElapsed * static_cast<double>(done) /
         static_cast<double>(phaseDone);
}

ProgressBar::ProgressBar(std::ostream& out, bool enabled,
                         std::function<int()> width)
    : fOut(out), fEnabled(enabled), fWidth(std::move(width)) {}

void ProgressBar::Begin(const std::string& label, std::int64_t total) {
  fLabel = label;
  fTotal = total;
  // Matches no percentage that Update(0) can compute, so the first line is drawn at once.
  fPercent = -1;
  fStart = Clock::now();
  fPhaseStart = fStart;
  fPhaseDone = 0;
  fDone = 0;
  Update(0);
}

void ProgressBar::Phase(const std::string& label) {
  if (label == fLabel) return;
  fLabel = label;
  fPhaseStart = Clock::now();
  fPhaseDone = fDone;
  fPercent = -1;  // redrawn at the next update
}

void ProgressBar::Update(std::int64_t done) {
  // Kept even when the bar is disabled, and before the early returns, because Phase takes it as
  // its starting count.
  fDone = done;
  if (!fEnabled) return;
  const int percent =
      fTotal > 0 ? static_cast<int>(100 * std::min(done, fTotal) / fTotal)
                 : 100;
  const Clock::time_point now = Clock::now();
  if (percent == fPercent && now - fDrawn < std::chrono::seconds(1)) return;
  fPercent = percent;
  fDrawn = now;
  const double elapsed = ElapsedAtPhasePace(
      done, std::chrono::duration<double>(now - fStart).count(),
      done - fPhaseDone,
      std::chrono::duration<double>(now - fPhaseStart).count());
  const int width = fWidth();
  const std::string line = ProgressLine(fLabel, done, fTotal, elapsed, width);
  // Blanks over the rest of a longer line drawn before, within the width.
  const std::size_t reach =
      std::min(fShown, static_cast<std::size_t>(std::max(width - 1, 0)));
  const std::size_t blanks = reach > line.size() ? reach - line.size() : 0;
  fOut << '\r' << line << std::string(blanks, ' ') << std::flush;
  // Counts the blanks too: a 50-column line after one of 60 gets 10 blanks, and fShown stays 60.
  fShown = line.size() + blanks;
}

void ProgressBar::Clear() {
  if (!fEnabled || fShown == 0) return;
  const std::size_t reach =
      std::min(fShown, static_cast<std::size_t>(std::max(fWidth() - 1, 0)));
  fOut << '\r' << std::string(reach, ' ') << '\r' << std::flush;
  fShown = 0;
  // Makes the next Update draw again even if the percentage has not moved.
  fPercent = -1;
}

}  // namespace qnexample
