// When a front end presents: at the service points and before each wait,
// or, for one whose pictures are seen only when it waits (the browser's),
// just before each wait, with input polled at the same points either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/pc/session/headless_frontend.h"
#include "host/program/options.h"
#include "host/program/runner.h"
#include "pc/machine.h"

namespace {

// Logs presents ('p'), waits ('w') and input polls, and stops the run after
// `seconds` of machine time.
class LoggingFrontend : public host::HeadlessFrontend {
 public:
  LoggingFrontend(bool shown_only_at_waits, double seconds)
      : only_at_waits_(shown_only_at_waits), seconds_(seconds) {}
  void attach(const pc::Machine& m) { m_ = &m; }

  void poll_input(host::InputSink&) override {
    ++polls_;
    if (m_ && m_->clock.now() >= pc::Clock::from_ms(seconds_ * 1000)) stop_ = true;
  }
  int stop_status() const override { return stop_ ? 143 : 0; }
  void present(const host::TextFrame&) override { log_ += 'p'; }
  bool shows_frames() const override { return true; }  // it logs what it is shown
  void wait(Clock::time_point deadline) override {
    log_ += 'w';
    HeadlessFrontend::wait(deadline);
  }
  bool shown_only_at_waits() const override { return only_at_waits_; }

  const std::string& log() const { return log_; }
  int polls() const { return polls_; }

 private:
  bool only_at_waits_;
  double seconds_;
  const pc::Machine* m_ = nullptr;
  bool stop_ = false;
  std::string log_;
  int polls_ = 0;
};

// The menu idling in real time, with the tune (its timer interrupts make
// service points between the waits).
TEST(Presenting, AFrontEndSeenOnlyAtWaitsGetsOnePictureBeforeEachWait) {
  const host::ParsedOptions parsed =
      host::parse_options({"--display=none", "--time=real", "--audio=none", "--keys=<wait 30>"});
  ASSERT_EQ(parsed.error, "");
  for (const bool only_at_waits : {false, true}) {
    SCOPED_TRACE(only_at_waits ? "seen only at waits" : "seen at once");
    LoggingFrontend frontend(only_at_waits, 1.5);
    pc::Machine m(host::machine_config(parsed.options));
    frontend.attach(m);
    EXPECT_EQ(host::run_program(m, frontend, parsed.options), 143);
    const std::string& log = frontend.log();
    const size_t waits = size_t(std::count(log.begin(), log.end(), 'w'));
    const size_t presents = log.size() - waits;
    ASSERT_GT(waits, 20u) << log;
    // Every wait has the picture of just before it.
    EXPECT_EQ(log.find("ww"), std::string::npos) << log;
    if (only_at_waits) {
      // ...and no other picture is made, while input is still polled at
      // the service points between.
      EXPECT_EQ(log.find("pp"), std::string::npos) << log;
      // (The run's last poll, which stops it, has no picture after it.)
      EXPECT_GT(size_t(frontend.polls()), presents + 1) << log;
    }
  }
}

}  // namespace
