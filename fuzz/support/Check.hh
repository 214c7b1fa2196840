#ifndef QNFUZZ_CHECK_HH
#define QNFUZZ_CHECK_HH

#include <cstddef>
#include <string>
#include <vector>

#include "QnNsplit_Weight.hh"
#include "support/RecordingReporter.hh"

namespace qnfuzz {

// Prints what went wrong and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

// Equal with the same sign, or both NaN.
bool Same(double a, double b);

// The same bits, NaN payloads and the sign of zero included.
bool SameBits(double a, double b);

// No control character: a report fits on one line.
bool Printable(const std::string& text);

// A double or a size as a standard stream writes it under default
// formatting.
std::string Printed(double value);
std::string Printed(std::size_t value);

// What is wrong with an answer, or nothing. Any answer must have a count of
// at least 0 and a killed particle must be exactly {0, 0.0}; then it must be
// `expected` (NaN weights match each other).
std::string AnswerFault(const QnNsplit_Weight& found,
                        const QnNsplit_Weight& expected);
std::string ReportsFault(const std::vector<qntest::Report>& found,
                         const std::vector<qntest::Report>& expected);

// The checks below fail with the text of `what()`, which is only built on
// failure.
template <typename Describe>
void Expect(bool ok, const Describe& what, const char* fault) {
  if (!ok) Fail(what() + ": " + fault);
}

template <typename Describe>
void ExpectReports(const qntest::RecordingReporter& reporter,
                   const std::vector<qntest::Report>& expected,
                   const Describe& what) {
  if (reporter.Reports() != expected) {
    Fail(what() + ": " + ReportsFault(reporter.Reports(), expected));
  }
}

template <typename Describe>
void ExpectAnswer(const QnNsplit_Weight& found, const QnNsplit_Weight& expected,
                  const Describe& what) {
  const std::string fault = AnswerFault(found, expected);
  if (!fault.empty()) Fail(what() + ": " + fault);
}

template <typename Describe>
void ExpectValue(double found, double expected, const Describe& what) {
  if (!Same(found, expected)) {
    Fail(what() + ": " + Printed(found) + ", expected " + Printed(expected));
  }
}

template <typename Describe>
void ExpectDraws(std::size_t found, std::size_t expected,
                 const Describe& what) {
  if (found != expected) {
    Fail(what() + ": " + std::to_string(found) + " draws, expected " +
         std::to_string(expected));
  }
}

}  // namespace qnfuzz

#endif
