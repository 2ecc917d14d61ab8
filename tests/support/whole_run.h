#pragma once
// A whole run of the magazine in the test's own process, through the host's
// option parsing and run, as the program's main() does it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/pc/session/session.h"
#include "pc/machine.h"
#include "program_fixture.h"

namespace testing_support {

// A whole run of velmar1 in this process, as the host does it.
struct RunResult {
  int status = 0;
  std::vector<uint8_t> final_page;  // the text page at the end
  std::unique_ptr<pc::Machine> machine;
};
// `prepare` runs on the fresh machine before the program starts (to watch
// its ports, say).
RunResult run_velmar(const std::vector<std::string>& host_args,
                     const std::function<void(pc::Machine&)>& prepare = nullptr,
                     host::Session::ScriptSource more_script = nullptr);

}  // namespace testing_support
