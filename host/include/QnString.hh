#ifndef QNSTRING_HH
#define QNSTRING_HH

#include <string>

// The toolkit's string type.
using QnString = std::string;

#endif
