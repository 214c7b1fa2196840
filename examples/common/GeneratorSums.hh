#ifndef QNEXAMPLE_GENERATORSUMS_HH
#define QNEXAMPLE_GENERATORSUMS_HH

#include <string>

class QnImportanceGenerator;

namespace qnexample {

// A generator's sums as a generator sums file, to move them between ranks;
// throws std::runtime_error where the writing fails.
std::string GeneratorSums(const QnImportanceGenerator& generator);

// Adds the sums of a generator sums file to `generator`; throws
// std::runtime_error where they are refused.
void AddGeneratorSums(const std::string& text,
                      QnImportanceGenerator& generator);

}  // namespace qnexample

#endif
