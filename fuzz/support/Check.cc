/*
 * Supplies the comparisons and message texts behind the fuzz targets' checks. The Expect templates
 * of the header compare through Same() or AnswerFault(), and hand any mismatch to Fail(), which
 * ends the process. Nothing here keeps state between calls.
 */
#include "Check.hh"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace qnfuzz {

void Fail(const std::string& what) {
  std::cerr << "fuzz check failed: " << what << std::endl;
  std::abort();
}

// NaN equals nothing, itself included, so it is handled first. The sign test then parts 0.0 from
// -0.0, which == takes as equal.
bool Same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Printable(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

// printf's %g is the conversion a standard stream makes under its default
// flags and precision.
std::string Printed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Printed(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zu", value);
  return text;
}

std::string AnswerFault(const QnNsplit_Weight& found,
                        const QnNsplit_Weight& expected) {
  // The rules for any answer come before the comparison, so a negative count or a killed particle
  // with weight -0.0 is a fault even if `expected` holds the same.
  if (found.fN < 0) return "negative count " + std::to_string(found.fN);
  if (found.fN == 0 && !(found.fW == 0.0 && !std::signbit(found.fW))) {
    return "a killed particle carries weight " + Printed(found.fW);
  }
  if (found.fN == expected.fN && Same(found.fW, expected.fW)) return {};
  return "answered {" + std::to_string(found.fN) + ", " + Printed(found.fW) +
         "}, expected {" + std::to_string(expected.fN) + ", " +
         Printed(expected.fW) + "}";
}

std::string ReportsFault(const std::vector<qntest::Report>& found,
                         const std::vector<qntest::Report>& expected) {
  // Compares nothing itself and returns text even for equal lists, so call it only once they are
  // known to differ.
  std::ostringstream message;
  message << "reports differ\n  expected:";
  for (const qntest::Report& r : expected) message << "\n    " << r;
  message << "\n  seen:";
  for (const qntest::Report& r : found) message << "\n    " << r;
  return message.str();
}

}  // namespace qnfuzz
