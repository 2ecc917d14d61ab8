#include "whole_run.h"

#include "host/pc/session/frame_capture.h"
#include "host/program/options.h"
#include "host/program/runner.h"

namespace testing_support {

RunResult run_velmar(const std::vector<std::string>& host_args,
                     const std::function<void(pc::Machine&)>& prepare,
                     host::Session::ScriptSource more_script) {
  RunResult r;
  host::ParsedOptions parsed = host::parse_options(host_args);
  EXPECT_EQ(parsed.error, "");
  std::string error;
  auto frontend = host::make_frontend(parsed.options, error);
  EXPECT_TRUE(frontend) << error;
  if (!frontend) return r;
  r.machine = std::make_unique<pc::Machine>(host::machine_config(parsed.options));
  if (prepare) prepare(*r.machine);
  r.status =
      host::run_program(*r.machine, *frontend, parsed.options, nullptr, std::move(more_script));
  r.final_page = host::text_page(*r.machine);
  return r;
}

}  // namespace testing_support
