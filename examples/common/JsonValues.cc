/*
 * Turns report values into JSON, with null for what has no value, and prints the document.
 */
#include "JsonValues.hh"

#include <cmath>
#include <ostream>

namespace qnexample {

Json Value(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json Value(const std::optional<double>& value) {
  return value ? Value(*value) : Json(nullptr);
}

Json File(const std::string& path) {
  return path.empty() ? Json(nullptr) : Json(path);
}

void WriteJsonDocument(std::ostream& out, const Json& json) {
  // The replace handler matters: by default dump throws on invalid UTF-8.
  out << json.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace qnexample
