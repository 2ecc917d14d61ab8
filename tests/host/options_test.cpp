// The host's command line and the key script.

#include "host/key_script.h"
#include "host/options.h"

#include <gtest/gtest.h>

namespace {

using namespace host;

TEST(Options, OptionsComeFirstAndTheRestIsTheProgramsCommandLine) {
  auto p = parse_options({"--display=none", "/nosnd", "--verbose"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.display, Display::kNone);
  EXPECT_EQ(p.options.program_args, (std::vector<std::string>{"/nosnd", "--verbose"}));
  EXPECT_FALSE(p.options.verbose);
  EXPECT_EQ(p.options.time_mode(), pc::TimeMode::kVirtual);
  auto q = parse_options({"--time=real", "--", "--display=none"});
  ASSERT_EQ(q.error, "");
  EXPECT_EQ(q.options.program_args, (std::vector<std::string>{"--display=none"}));
  EXPECT_EQ(q.options.time_mode(), pc::TimeMode::kReal);
  auto t = parse_options({"--start-time=23:59:58"});
  EXPECT_EQ(t.options.start_time, 23u * 3600 + 59 * 60 + 58);
}

TEST(Options, UsageErrors) {
  for (const char* bad : {"--frobnicate", "--display=tv", "--time=fast", "--start-time=25:00:00",
                          "--start-time=noon", "--keys-file=/nonexistent/script", "--snap-at-exit",
                          "--help=yes"}) {
    EXPECT_NE(parse_options({bad}).error, "") << bad;
  }
}

TEST(KeyScript, TokensBecomeActions) {
  auto s = parse_key_script("a A <Up> <lt> <wait 1.5> <snap x.bin> <mouse 2 -1> <click right> <Ctrl-Break>");
  ASSERT_EQ(s.error, "");
  ASSERT_EQ(s.actions.size(), 9u);
  const auto& a = std::get<KeyStroke>(s.actions[0]);
  EXPECT_EQ(a.press, (std::vector<uint8_t>{0x1E}));
  EXPECT_EQ(a.release, (std::vector<uint8_t>{0x9E}));
  const auto& shifted = std::get<KeyStroke>(s.actions[1]);
  EXPECT_EQ(shifted.press, (std::vector<uint8_t>{0x2A, 0x1E}));
  EXPECT_EQ(shifted.release, (std::vector<uint8_t>{0x9E, 0xAA}));
  const auto& up = std::get<KeyStroke>(s.actions[2]);
  EXPECT_EQ(up.press, (std::vector<uint8_t>{0xE0, 0x48}));
  EXPECT_EQ(std::get<KeyStroke>(s.actions[3]).press, (std::vector<uint8_t>{0x2A, 0x33}));
  EXPECT_DOUBLE_EQ(std::get<WaitAction>(s.actions[4]).seconds, 1.5);
  EXPECT_EQ(std::get<SnapAction>(s.actions[5]).path, "x.bin");
  EXPECT_EQ(std::get<MouseMove>(s.actions[6]).dy, -1);
  EXPECT_EQ(std::get<MouseClick>(s.actions[7]).button, 1);
  EXPECT_EQ(std::get<KeyStroke>(s.actions[8]).press, (std::vector<uint8_t>{0x1D, 0xE0, 0x46}));
}

TEST(Options, DashHIsHelpAndTheDosDriveCanBeChosen) {
  EXPECT_TRUE(parse_options({"-h"}).options.help);
  auto p = parse_options({"--dos-dir=/some/where", "-h"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.dos_dir, "/some/where");
  EXPECT_NE(parse_options({"--dos-dir="}).error, "");
  EXPECT_NE(parse_options({"--dos-dir"}).error, "");
  // After the options, -h is the magazine's.
  EXPECT_EQ(parse_options({"/nosnd", "-h"}).options.program_args, (std::vector<std::string>{"/nosnd", "-h"}));
}

// A wait the clock cannot hold, or longer than a day, would spin or
// overflow: refused.
TEST(KeyScript, WaitsMustBeFiniteAndAtMostADay) {
  for (const char* bad : {"nan", "-nan", "inf", "-inf", "infinity", "1e18", "1e300", "86400.5", "-0.5", "1x"}) {
    const auto s = parse_key_script(std::string("<wait ") + bad + ">");
    EXPECT_NE(s.error.find("from 0 to 86400"), std::string::npos) << bad << ": " << s.error;
  }
  for (const char* good : {"0", "0.001", "86400", "1e2"}) {
    EXPECT_EQ(parse_key_script(std::string("<wait ") + good + ">").error, "") << good;
  }
}

// Messages quote outside input with every unprintable byte escaped.
TEST(KeyScript, MessagesEscapeUnprintableBytes) {
  const struct {
    const char* script;
    const char* quoted;
  } cases[] = {
      {"\xC3\xA9", "'\\xC3'"},
      {"<\x1B[2J>", "<\\x1B[2J>"},
      {"<wait \x07>", "'\\x07'"},
  };
  for (const auto& c : cases) {
    const std::string error = parse_key_script(c.script).error;
    EXPECT_NE(error.find(c.quoted), std::string::npos) << error;
    for (char ch : error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << error;
  }
}

TEST(KeyScript, MalformedScriptsAreRefused) {
  for (const char* bad : {"<Up", "<Bogus>", "<wait>", "<wait -1>", "<mouse 1>", "<click middle>", "<>",
                          "\xC3\xA9"}) {
    EXPECT_NE(parse_key_script(bad).error, "") << bad;
  }
}

}  // namespace
