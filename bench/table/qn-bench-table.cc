// qn-bench-table: prints the ratio table of a qn-bench JSON result file.
// Usage: qn-bench-table <results.json>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "RatioTable.hh"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qn-bench-table <results.json>\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "qn-bench-table: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    qnbench::RatioTable::FromText(text.str()).Print(std::cout);
  } catch (const std::exception& e) {
    std::cerr << "qn-bench-table: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
