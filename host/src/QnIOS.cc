/*
 * Provides an output stream sharing std::cout's buffer but keeping its own formatting state.
 */
#include "QnIOS.hh"

#include <iostream>

std::ostream Qncout(std::cout.rdbuf());
