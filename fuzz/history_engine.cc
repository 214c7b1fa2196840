// Drives the reader of QnHistoryEngine's state. The input is the text that
// get() reads; the first byte, when odd, makes the reporter throw. A text
// refused must report once, set failbit and leave the state as it was; a
// text taken must report nothing, leave a state that writes and reads back
// to itself, and draw inside (0, 1).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "QnHistoryEngine.hh"
#include "support/Check.hh"
#include "support/RecordingReporter.hh"

using qnfuzz::Fail;
using qntest::RecordingReporter;
using qntest::ReporterThrow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const bool throwing = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  RecordingReporter reporter;
  if (throwing) reporter.ThrowAlways();
  QnHistoryEngine engine(0x0123456789abcdef, 42);
  engine.flat();
  const std::vector<unsigned long> before = engine.put();
  std::istringstream in(text);
  bool threw = false;
  try {
    engine.get(in);
  } catch (const ReporterThrow&) {
    threw = true;
  }
  const std::size_t reports = reporter.Reports().size();
  reporter.NeverThrow();
  if (reports > 1) Fail("more than one report");
  if (threw != (throwing && reports == 1))
    Fail("a throw that was not a report's");
  if (reports == 1) {
    if (!threw && !in.fail()) Fail("refused without failbit");
    if (engine.put() != before) Fail("a refused state changed the engine");
    return 0;
  }
  if (in.fail()) Fail("failbit without a report");
  std::stringstream again;
  engine.put(again);
  QnHistoryEngine copy;
  copy.get(again);
  if (!again || copy.put() != engine.put())
    Fail("the state does not read back");
  if (!copy.get(engine.put())) Fail("the state vector does not read back");
  for (int i = 0; i < 3; ++i) {
    const double u = engine.flat();
    if (!(u > 0. && u < 1.)) Fail("a deviate outside (0, 1)");
    if (copy.flat() != u) Fail("the copy draws another stream");
  }
  if (!reporter.Reports().empty()) Fail("a state taken was reported");
  return 0;
}
