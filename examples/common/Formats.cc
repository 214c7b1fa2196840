#include "Formats.hh"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace qnexample {

namespace {

// The format string is checked when compiled.
template <typename Format>
std::string Number(Format format, double value) {
  if (!std::isfinite(value)) return "-";
  return fmt::format(format, value);
}

}  // namespace

std::string Mean(double value) { return Number(FMT_STRING("{:.4e}"), value); }

std::string Difference(double value) {
  return value == 0.0 ? Mean(0.0) : Number(FMT_STRING("{:+.4e}"), value);
}

// A run's relative error of non-negative scores is at most 1.
std::string RelativeError(double value) {
  return std::fabs(value) < 10.0 ? Number(FMT_STRING("{:.4f}"), value)
                                 : Number(FMT_STRING("{:.2e}"), value);
}

std::string Merit(double value) { return Number(FMT_STRING("{:.2e}"), value); }

std::string Seconds(double value) {
  return Number(FMT_STRING("{:.2f}"), value);
}

std::string Deviation(double value) {
  if (!std::isfinite(value)) return "-";
  // No "-0.00"; and beyond four digits, an exponent keeps the width.
  if (std::fabs(value) < 0.005) return "0.00";
  return std::fabs(value) < 1e4 ? Number(FMT_STRING("{:+.2f}"), value)
                                : Number(FMT_STRING("{:+.1e}"), value);
}

std::string Deviation(const std::optional<double>& value) {
  return value ? Deviation(*value) : "-";
}

std::string Balance(double z) {
  if (std::isinf(z)) return z > 0 ? "+inf" : "-inf";
  return Deviation(z);
}

std::string ThreeDigits(double value) {
  if (!std::isfinite(value)) return "-";
  // As %#.3g: the exponent of the value rounded to three digits picks
  // fixed or exponent notation; fixed keeps 3 significant digits.
  const std::string exponent = fmt::format(FMT_STRING("{:.2e}"), value);
  const int power = std::stoi(exponent.substr(exponent.find('e') + 1));
  if (power < -4 || power >= 3) return exponent;
  return fmt::format(FMT_STRING("{:.{}f}"), value, 2 - power);
}

}  // namespace qnexample
