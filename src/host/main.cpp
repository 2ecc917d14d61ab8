// velmar1: VELMaR 'ZiNE, August 96, Vol 1, on a virtual PC.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/pc/process/exit_status.h"
#include "host/program/runner.h"

int main(int argc, char** argv) {
  // A fault of the program itself (no machine under the run-time, the ROM's
  // handler area full, memory exhausted) unwinds to here: the front end has
  // put the terminal back on the way, and the run ends with a message.
  try {
    return host::host_main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmar1: internal error: %s\n", e.what());
    return host::exit_status::kInternalError;
  }
}
