#ifndef SLABSHIELD_PROGRESSBAR_HH
#define SLABSHIELD_PROGRESSBAR_HH

#include <cstdint>
#include <iosfwd>
#include <string>

namespace slabshield {

// A one-line progress bar, redrawn in place with carriage returns. A bar
// that is not enabled writes nothing at all.
class ProgressBar {
 public:
  ProgressBar(std::ostream& out, bool enabled);

  void Begin(const std::string& label, std::int64_t total);
  // Redraws when the shown percentage changes.
  void Update(std::int64_t done);
  // Wipes the bar, so that other text can follow on a clean line.
  void Clear();

 private:
  void Draw();

  std::ostream& fOut;
  bool fEnabled;
  bool fShown = false;
  std::string fLabel;
  std::int64_t fTotal = 0;
  int fPercent = -1;
};

// True when standard error is a terminal.
bool StderrIsTerminal();

}  // namespace slabshield

#endif
