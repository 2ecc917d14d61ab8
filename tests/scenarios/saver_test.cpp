// The screen saver in the whole program: after 120 idle seconds in the main
// menu, the reader or its help window the message shows; the next key brings
// the page back exactly and is not acted on.

#include <fstream>

#include "host/pc/session/frame_capture.h"
#include "host/pc/session/headless_frontend.h"
#include "host/program/runner.h"
#include "pc/pit.h"
#include "whole_run.h"

namespace {

using testing_support::run_velmar;
using testing_support::TempDir;
using Page = std::vector<uint8_t>;

const auto read_page = testing_support::read_bytes;

std::string screen_text(const Page& p) {
  std::string s;
  for (size_t i = 0; i < p.size(); i += 2) s.push_back(char(p[i]));
  return s;
}

struct IdleCase {
  const char* where;
  const char* keys_before;  // reach the place
  const char* waking_key;   // a key that would act there
};

TEST(SaverInTheProgram, IdleTimeOutShowsTheMessageAndTheWakingKeyIsDropped) {
  const IdleCase cases[] = {
      {"main menu", "", "<Down>"},
      {"reader", "a", "<PgDn>"},
      {"help window", "a <F1>", "<Esc>"},
  };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir;
    const std::string keys =
        std::string(c.keys_before) + " <snap before.bin> <info before.json> <wait 121> " +
        "<snap saver.bin> " + c.waking_key + " <snap after.bin> <info after.json>";
    auto r = run_velmar({"--display=none", "--keys=" + keys, "/NOSND"});
    EXPECT_EQ(r.status, 124);  // the script ends with the program still where it was
    const Page before = read_page(dir.file("before.bin"));
    const Page saver = read_page(dir.file("saver.bin"));
    ASSERT_EQ(before.size(), 4000u);
    EXPECT_EQ(read_page(dir.file("after.bin")), before);
    EXPECT_EQ(read_page(dir.file("after.json")), read_page(dir.file("before.json")));  // cursor too
    // 12:00:00 at start, a little over two minutes later: "12:2", no
    // padding; the name line right above the time line.
    const std::string text = screen_text(saver);
    const size_t time = text.find("Time : 12:2");
    ASSERT_NE(time, std::string::npos);
    ASSERT_GE(time, 80u);
    EXPECT_EQ(text.substr(time - 80, 12), "VELMaR 'ZiNE");
  }
}

// The mouse wakes the saver as a key does, and the waking movement or click
// does not reach the menu: the page comes back as it was, and the Esc after
// it leaves the main menu (no article was opened by the click).
TEST(SaverInTheProgram, MouseWakesTheSaverAndIsNotActedOn) {
  const IdleCase cases[] = {
      {"movement in the main menu", "", "<mouse 5 0>"},
      {"movement down in the main menu", "", "<mouse 0 4>"},
      {"left click in the main menu", "", "<click left>"},
      {"right click in the main menu", "", "<click right>"},
      {"left click in the reader", "a", "<click left>"},
  };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir;
    const std::string keys = std::string(c.keys_before) +
                             " <snap before.bin> <wait 121> <snap saver.bin> " + c.waking_key +
                             " <wait 1> <snap after.bin> <info after.json>";
    auto r = run_velmar({"--display=none", "--keys=" + keys, "/NOSND"});
    EXPECT_EQ(r.status, 124);  // still waiting where it was
    const Page before = read_page(dir.file("before.bin"));
    ASSERT_EQ(before.size(), 4000u);
    EXPECT_NE(screen_text(read_page(dir.file("saver.bin"))).find("Time : "), std::string::npos);
    EXPECT_EQ(read_page(dir.file("after.bin")), before);
  }
  // After a click in the main menu, one Esc ends the program.
  TempDir dir;
  auto r =
      run_velmar({"--display=none", "--keys=<wait 121> <click left> <wait 1> <Esc>", "/NOSND"});
  EXPECT_EQ(r.status, 0);
}

// Mouse activity restarts the idle count: moving every 100 seconds keeps
// the message away.
TEST(SaverInTheProgram, MouseActivityRestartsTheIdleCount) {
  TempDir dir;
  auto r = run_velmar(
      {"--display=none",
       "--keys=<snap before.bin> <wait 100> <mouse 1 0> <wait 100> <snap after.bin>", "/NOSND"});
  EXPECT_EQ(r.status, 124);
  ASSERT_EQ(read_page(dir.file("before.bin")).size(), 4000u);
  EXPECT_EQ(read_page(dir.file("after.bin")), read_page(dir.file("before.bin")));
}

// Ctrl-Break while idle ends the run with 255 and every hooked vector back.
// While the message shows, the first press only wakes the screen (its Ctrl
// make code is the waking key, dropped), so a second one is needed.
TEST(SaverInTheProgram, CtrlBreakWhileIdleEndsWith255AndGivesTheVectorsBack) {
  const std::pair<const char*, const char*> cases[] = {
      {"idle, before the time-out", "<wait 60> <Ctrl-Break>"},
      {"message showing", "<wait 125> <Ctrl-Break> <Ctrl-Break>"},
      {"in the reader", "a <wait 125> <Ctrl-Break> <Ctrl-Break>"},
  };
  for (auto [where, keys] : cases) {
    SCOPED_TRACE(where);
    TempDir dir;
    std::vector<pc::FarPtr> at_power_on;
    const uint8_t hooked[] = {0x08, 0x09, 0x15, 0x1B, 0x1C, 0x23, 0x33};
    auto r = run_velmar({"--display=none", std::string("--keys=") + keys}, [&](pc::Machine& m) {
      for (uint8_t n : hooked) at_power_on.push_back(m.cpu.vector(n));
    });
    EXPECT_EQ(r.status, 255);
    // The run-time's own Ctrl-Break pair (1Bh, 23h) goes back with the rest:
    // DOS's 23h is back at the end.
    for (size_t i = 0; i < std::size(hooked); ++i)
      EXPECT_EQ(r.machine->cpu.vector(hooked[i]), at_power_on[i]) << int(hooked[i]);
    EXPECT_EQ(r.machine->cpu.handler_name(r.machine->cpu.vector(0x23)), "dos int 23h");
    EXPECT_EQ(r.machine->pit.divisor(0), 65536u);
  }
}

// A headless front end that, once the program has run `at_seconds` of
// virtual time, does what the host does on a stop (SIGTERM, SIGHUP) or on a
// closed window (a break through the input), and keeps the page it saw.
class HostActionFrontend : public host::HeadlessFrontend {
 public:
  enum class Action { kStop, kClose };
  HostActionFrontend(Action action, double at_seconds) : action_(action), at_seconds_(at_seconds) {}
  void attach(const pc::Machine& m) { m_ = &m; }

  void poll_input(host::InputSink& input) override {
    if (done_ || m_ == nullptr || m_->clock.now() < pc::Clock::from_ms(at_seconds_ * 1000)) return;
    done_ = true;
    seen_ = screen_text(host::text_page(*m_));
    if (action_ == Action::kClose) input.request_break();
  }
  int stop_status() const override { return done_ && action_ == Action::kStop ? 128 + 15 : 0; }
  const std::string& seen() const { return seen_; }

 private:
  Action action_;
  double at_seconds_;
  const pc::Machine* m_ = nullptr;
  bool done_ = false;
  std::string seen_;
};

// A host stop or a closed window ends the run the same way whether the
// message shows or not: one is enough.
TEST(SaverInTheProgram, AHostStopOrAClosedWindowEndsTheRunWhetherTheMessageShowsOrNot) {
  using Action = HostActionFrontend::Action;
  const struct {
    const char* name;
    Action action;
    double at;
    bool saver_shows;
    int status;
  } cases[] = {
      {"stop before the time-out", Action::kStop, 60, false, 143},
      {"stop with the message showing", Action::kStop, 200, true, 143},
      {"window closed before the time-out", Action::kClose, 60, false, 255},
      {"window closed with the message showing", Action::kClose, 200, true, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const host::ParsedOptions parsed =
        host::parse_options({"--display=none", "--keys=<wait 400>", "/NOSND"});
    ASSERT_EQ(parsed.error, "");
    HostActionFrontend frontend(c.action, c.at);
    pc::Machine m(host::machine_config(parsed.options));
    frontend.attach(m);
    EXPECT_EQ(host::run_program(m, frontend, parsed.options), c.status);
    EXPECT_EQ(frontend.seen().find("Time : ") != std::string::npos, c.saver_shows)
        << frontend.seen();
  }
}

}  // namespace
