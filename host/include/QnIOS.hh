#ifndef QNIOS_HH
#define QNIOS_HH

/// \file
/// The host's standard output stream.

#include <ostream>

/// The toolkit's standard output stream. It starts out writing into the buffer
/// of std::cout; a host or a test redirects it with Qncout.rdbuf(buffer).
extern std::ostream Qncout;

#endif
