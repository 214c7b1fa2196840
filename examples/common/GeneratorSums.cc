/*
 * Passes a generator's sums through a string, using the library's own file format. A rank writes
 * its sums with one function, and the receiver adds them to its generator with the other.
 */
#include "GeneratorSums.hh"

#include <sstream>
#include <stdexcept>

#include "QnGeneratorSums.hh"
#include "QnImportanceGenerator.hh"

namespace qnexample {

std::string GeneratorSums(const QnImportanceGenerator& generator) {
  std::ostringstream text;
  QnWriteGeneratorSums(text, generator);
  // Tested before the text is used, so that incomplete sums are not passed on.
  if (!text) throw std::runtime_error("a batch's generator sums were refused");
  return text.str();
}

void AddGeneratorSums(const std::string& text,
                      QnImportanceGenerator& generator) {
  std::istringstream in(text);
  if (!QnReadGeneratorSums(in, generator)) {
    throw std::runtime_error("a rank's generator sums were refused");
  }
}

}  // namespace qnexample
