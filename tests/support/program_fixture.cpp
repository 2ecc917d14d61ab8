#include "program_fixture.h"

#include "host/pc/input/key_script.h"
#include "host/pc/session/frame_capture.h"
#include "host/pc/session/headless_frontend.h"
#include "host/pc/session/session.h"

namespace testing_support {

struct ProgramTest::Host {
  host::HeadlessFrontend frontend;
  std::unique_ptr<host::Session> session;
};

ProgramTest::ProgramTest(pc::MachineConfig config, rtl::RuntimeConfig runtime)
    : machine_(std::make_unique<pc::Machine>(config)), host_(std::make_unique<Host>()) {
  keys("");
  rtl::start_program(*machine_, {}, runtime);
}

ProgramTest::~ProgramTest() {
  rtl::end_program();
  machine_->set_host(nullptr);
}

void ProgramTest::keys(const std::string& script) {
  host::ParsedScript parsed = host::parse_key_script(script);
  EXPECT_EQ(parsed.error, "") << "bad key script in test: " << script;
  machine_->set_host(nullptr);
  host_->session =
      std::make_unique<host::Session>(*machine_, host_->frontend, std::move(parsed.actions));
  machine_->set_host(host_->session.get());
}

Ending ProgramTest::run_to_end(const std::function<void()>& body) {
  Ending e;
  try {
    body();
  } catch (const pc::ProgramEnded& end) {
    e.ended = true;
    e.exit_code = end.exit_code;
  } catch (const host::SessionStop&) {
    e.script_ran_out = true;
  }
  return e;
}

std::vector<uint8_t> ProgramTest::page() const { return host::text_page(*machine_); }

std::string ProgramTest::row_text(int row) const {
  const auto p = page();
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(char(p[size_t((row - 1) * 160 + c * 2)]));
  return s;
}

uint8_t ProgramTest::char_at(int col, int row) const {
  return page()[size_t((row - 1) * 160 + (col - 1) * 2)];
}
uint8_t ProgramTest::attr_at(int col, int row) const {
  return page()[size_t((row - 1) * 160 + (col - 1) * 2 + 1)];
}

}  // namespace testing_support
