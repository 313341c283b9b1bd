#pragma once
// The process's resident size for benchmarks that report memory: a field of
// /proc/self/status in MB, and a fresh peak (VmHWM) started from the present size.

#include <cstdlib>
#include <fstream>
#include <string>

#include <malloc.h>

namespace kvbench {

// "VmRSS:", "VmHWM:" ...; 0 when the field is missing.
inline double StatusMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::strtod(line.c_str() + std::char_traits<char>::length(field) + 1, nullptr) / 1024.0;
  return 0;
}

// Hands freed memory back first, so the new peak starts from what is really in use.
inline void ResetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace kvbench
