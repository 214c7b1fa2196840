/*
 * Writes a Target as the space-separated key=value words of a benchmark label and parses such a
 * label back.
 */
#include "Target.hh"

#include <cstdlib>
#include <sstream>

namespace qnbench {

// Bounds are written only above 0, but draws from 0 up, because "no draws" is a real demand.
std::string Target::Label() const {
  std::ostringstream label;
  label << "floor=" << floor;
  if (!beside.empty()) label << " beside=" << beside;
  if (maxRatio > 0.) label << " max=" << maxRatio;
  if (maxExcessNs > 0.) label << " above=" << maxExcessNs;
  if (draws >= 0) label << " draws=" << draws;
  return label.str();
}

// Splits at whitespace, so names must contain none. Each word is cut at its first '='; words
// without one and unknown keys are skipped.
Target Target::FromLabel(const std::string& label) {
  Target target;
  std::istringstream words(label);
  std::string word;
  while (words >> word) {
    const auto equals = word.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (key == "floor") {
      target.floor = value;
    } else if (key == "beside") {
      target.beside = value;
    } else if (key == "max") {
      target.maxRatio = std::strtod(value.c_str(), nullptr);
    } else if (key == "above") {
      target.maxExcessNs = std::strtod(value.c_str(), nullptr);
    } else if (key == "draws") {
      target.draws = std::atoi(value.c_str());
    }
  }
  return target;
}

}  // namespace qnbench
