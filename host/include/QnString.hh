#ifndef QNSTRING_HH
#define QNSTRING_HH

/// \file
/// The host's string type.

#include <string>

/// The toolkit's string type.
using QnString = std::string;

#endif
