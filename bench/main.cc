// qn-bench: the hot paths of the library beside their floors. Run it through
// `make bench`, which also prints the ratio table.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "QnException.hh"
#include "QngeombiasVersion.hh"

namespace {

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process, and large blocks come from the
  // heap, not from fresh mappings: a figure that builds and frees a large
  // structure in its loop (a table) then measures the building, not the
  // kernel's first touch of fresh pages on every pass, which a host pays
  // once for any structure of that size.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Every measured path is one that reports nothing: a report means the
  // benchmark left it, and its figure would be wrong.
  QnSetExceptionHandler([](const char* origin, const char* code,
                           QnExceptionSeverity, const char* description) {
    std::fprintf(stderr, "qn-bench: unexpected report from %s (%s): %s\n",
                 origin, code, description);
    std::abort();
  });

  benchmark::AddCustomContext("cpu_model", CpuModel());
  benchmark::AddCustomContext("compiler", QNBENCH_COMPILER);
  benchmark::AddCustomContext("compiler_flags", QNBENCH_FLAGS);
  benchmark::AddCustomContext("qngeombias_version", QNGEOMBIAS_VERSION_STRING);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
