// velmar1: VELMaR 'ZiNE, August 96, Vol 1, on a virtual PC.
#include <string>
#include <vector>

#include "host/runner.h"

int main(int argc, char** argv) {
  return host::host_main(std::vector<std::string>(argv + 1, argv + argc));
}
