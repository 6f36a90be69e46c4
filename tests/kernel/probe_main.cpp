// corvane-kernel-probe: the engine against the drives of a test guest, one command a line on
// standard input (see kernel_probe.h and run.sh beside it).
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/kernel/kernel_probe.h"

int main() {
  corvane::kernel_test::KernelProbe probe(stdout);
  std::printf("@ probe ready\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    // A serial console may end lines with a carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!probe.Execute(line)) break;
  }
  return 0;
}
