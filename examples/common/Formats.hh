#ifndef QNEXAMPLE_FORMATS_HH
#define QNEXAMPLE_FORMATS_HH

#include <optional>
#include <string>

namespace qnexample {

// The number formats of the reports, one per kind of column; a value that
// is not finite (or absent) is "-". Each is wide enough for any value the
// examples' limits allow.

// A mean or a sum of weight: "2.4023e-05".
std::string Mean(double value);
// A signed difference of sums, "+5.3443e+02"; zero as Mean(0).
std::string Difference(double value);
// A relative error: "0.0041", or "1.53e+01" from 10 on.
std::string RelativeError(double value);
// A figure of merit: "3.75e+04".
std::string Merit(double value);
// Seconds, or any figure with two decimals: "1.61".
std::string Seconds(double value);
// A deviation in standard deviations: "+0.20", "0.00" (never "-0.00"),
// "+1.2e+04" from 1e4 on.
std::string Deviation(double value);
std::string Deviation(const std::optional<double>& value);
// A deviation that may be certain (a loss or gain in every history):
// Deviation, or "+inf" and "-inf".
std::string Balance(double z);
// Three significant digits, trailing zeros kept: "253", "25.3", "1.70e+05".
std::string ThreeDigits(double value);

}  // namespace qnexample

#endif
