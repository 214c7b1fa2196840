#ifndef QNEXAMPLE_JSONVALUES_HH
#define QNEXAMPLE_JSONVALUES_HH

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <optional>
#include <string>

namespace qnexample {

// Keys in the order written, so that a report reads like the table.
using Json = nlohmann::ordered_json;

// NaN and infinities, which JSON cannot hold, are null.
Json Value(double value);
Json Value(const std::optional<double>& value);
// A file name, or null where there is none.
Json File(const std::string& path);
// Writes `json` indented by two, with a newline; bytes of a file name that
// are not UTF-8 become U+FFFD.
void WriteJsonDocument(std::ostream& out, const Json& json);

}  // namespace qnexample

#endif
