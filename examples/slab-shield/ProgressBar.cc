/*
 * Draws a labelled percentage bar on one line of a stream. Begin sets the label and total and
 * draws 0%, Update redraws only when the whole percentage changes, and Clear blanks the line
 * before other output.
 */
#include "ProgressBar.hh"

#include <unistd.h>

#include <cstdio>
#include <ostream>

namespace slabshield {

namespace {
constexpr int kBarWidth = 30;
constexpr int kLineWidth = 60;
}  // namespace

ProgressBar::ProgressBar(std::ostream& out, bool enabled)
    : fOut(out), fEnabled(enabled) {}

void ProgressBar::Begin(const std::string& label, std::int64_t total) {
  fLabel = label;
  fTotal = total;
  // No real percentage equals -1, so the Update that follows is sure to draw.
  fPercent = -1;
  Update(0);
}

void ProgressBar::Update(std::int64_t done) {
  if (!fEnabled) return;
  // A total of zero counts as finished, which also avoids dividing by it.
  const int percent = fTotal > 0 ? static_cast<int>(100 * done / fTotal) : 100;
  if (percent == fPercent) return;
  fPercent = percent;
  Draw();
}

void ProgressBar::Clear() {
  if (!fEnabled || !fShown) return;
  fOut << '\r' << std::string(kLineWidth, ' ') << '\r' << std::flush;
  fShown = false;
  fPercent = -1;
}

void ProgressBar::Draw() {
  const int filled = fPercent * kBarWidth / 100;
  char line[128];
  std::snprintf(line, sizeof line, "\r%-14s [%s%s] %3d%%", fLabel.c_str(),
                std::string(filled, '#').c_str(),
                std::string(kBarWidth - filled, '.').c_str(), fPercent);
  fOut << line << std::flush;
  fShown = true;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace slabshield
