// The host's command line and the key script.

#include "host/program/options.h"
#include "host/pc/input/key_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
  for (const char* bad :
       {"--frobnicate", "--display=tv", "--time=fast", "--start-time=25:00:00", "--start-time=noon",
        "--keys-file=/nonexistent/script", "--snap-at-exit", "--help=yes"}) {
    EXPECT_NE(parse_options({bad}).error, "") << bad;
  }
}

// A small table of its own shows the parser's rules apart from the host's
// rows: a short spelling, an optional value, a switch, a row of one command.
const std::array<OptionRow, 3> kFixtureTable{{
    {.name = "help",
     .short_name = 'h',
     .apply = [](Options& o, const std::string&) -> std::string {
       o.help = true;
       return {};
     }},
    {.name = "play-tune",
     .value = "FILE",
     .value_optional = true,
     .commands = kTune,
     .apply = [](Options& o, const std::string& v) -> std::string {
       o.play_tune = true;
       o.tune_file = v;
       return {};
     }},
    {.name = "wav",
     .value = "FILE",
     .commands = kBoth,
     .apply = [](Options& o, const std::string& v) -> std::string {
       if (v.empty()) return "needs a file name";
       o.wav_path = v;
       return {};
     }},
}};

TEST(OptionTable, RowsDecideSpellingValuesAndCommands) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the message; empty: accepted
  };
  const std::vector<Case> cases{
      {{"-h"}, ""},
      {{"--help", "--wav=a.wav"}, ""},
      {{"--play-tune"}, ""},
      {{"--play-tune=t.rad", "--wav=b.wav"}, ""},
      {{"--help=yes"}, "--help takes no value"},
      {{"--wav"}, "--wav needs a value: --wav=FILE"},
      {{"--wav="}, "--wav needs a file name"},
      {{"--play-tune", "--help"}, "--help does not go with --play-tune"},
      {{"--play-tune", "-h"}, "unexpected argument '-h' with --play-tune"},
      {{"--play-tune", "x.rad"}, "unexpected argument 'x.rad'"},
      {{"--frob"}, "unknown option --frob"},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = parse_options(c.args, kFixtureTable);
    if (c.error.empty()) {
      EXPECT_EQ(p.error, "") << c.args[0];
    } else {
      EXPECT_NE(p.error.find(c.error), std::string::npos) << c.args[0] << ": " << p.error;
    }
  }
  const ParsedOptions short_help = parse_options({"-h", "-x", "/nosnd"}, kFixtureTable);
  EXPECT_TRUE(short_help.options.help);
  // A dash word with no row is the program's first argument, as before.
  EXPECT_EQ(short_help.options.program_args, (std::vector<std::string>{"-x", "/nosnd"}));
  const ParsedOptions tune = parse_options({"--wav=b.wav", "--play-tune=t.rad"}, kFixtureTable);
  EXPECT_TRUE(tune.options.play_tune);
  EXPECT_EQ(tune.options.tune_file, "t.rad");
  EXPECT_EQ(tune.options.wav_path, "b.wav");
}

TEST(OptionTable, EachCommandRefusesTheOtherCommandsRows) {
  struct Command {
    unsigned bit;
    std::vector<std::string> args;  // what chooses it
    std::string refusal;            // how it turns down another command's row
  };
  const Command commands[] = {
      {kMagazine, {}, " only"},
      {kTune, {"--play-tune"}, "does not go with --play-tune"},
      {kExport, {"--export=dir"}, "does not go with --export"},
  };
  for (const OptionRow& row : option_table()) {
    if (row.name == "play-tune" || row.name == "export") continue;  // they choose the command
    const std::string arg = "--" + std::string(row.name) + (row.value.empty() ? "" : "=x");
    for (const Command& c : commands) {
      if (row.commands & c.bit) continue;
      std::vector<std::string> args = c.args;
      args.push_back(arg);
      const std::string error = parse_options(args).error;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << arg << ": " << error;
      if (c.bit == kMagazine) {
        const std::string owner = row.commands & kTune ? "--play-tune" : "--export";
        EXPECT_NE(error.find("goes with " + owner + " only"), std::string::npos) << arg;
      }
    }
  }
}

TEST(OptionTable, TheExportTakesItsFolderAndForce) {
  const ParsedOptions plain = parse_options({"--export=out"});
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(plain.options.export_dir, "out");
  EXPECT_FALSE(plain.options.force);
  const ParsedOptions forced = parse_options({"--export=out", "--force"});
  EXPECT_EQ(forced.error, "");
  EXPECT_TRUE(forced.options.force);
  EXPECT_NE(parse_options({"--export="}).error.find("--export needs a folder"), std::string::npos);
  EXPECT_NE(parse_options({"--export=out", "extra"}).error.find("unexpected argument 'extra'"),
            std::string::npos);
}

// The README's option table is the option table's own Markdown.
TEST(OptionTable, TheReadmeShowsTheTable) {
  std::ifstream in(std::string(VELMAR_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in);
  std::string readme_table, line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("| option | what it does | with `--play-tune` |", 0) == 0) inside = true;
    if (inside && line.rfind("|", 0) != 0) break;
    if (inside) readme_table += line + "\n";
  }
  EXPECT_EQ(readme_table, options_markdown())
      << "Put this table in README.md under \"Host options\":\n"
      << options_markdown();
}

TEST(OptionTable, HelpListsEveryOptionWithItsValue) {
  const std::string help = usage_text();
  for (const OptionRow& row : option_table()) {
    const std::string spelt =
        std::string(row.short_name ? std::string("-") + row.short_name + ", " : "") + "--" +
        std::string(row.name) +
        (row.value.empty()    ? ""
         : row.value_optional ? "[="
                              : "=");
    EXPECT_NE(help.find("  " + spelt), std::string::npos) << spelt;
  }
}

TEST(KeyScript, TokensBecomeActions) {
  auto s = parse_key_script(
      "a A <Up> <lt> <wait 1.5> <snap x.bin> <mouse 2 -1> <click right> <Ctrl-Break>");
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
  EXPECT_EQ(parse_options({"/nosnd", "-h"}).options.program_args,
            (std::vector<std::string>{"/nosnd", "-h"}));
}

// A wait the clock cannot hold, or longer than a day, would spin or
// overflow: refused.
TEST(KeyScript, WaitsMustBeFiniteAndAtMostADay) {
  for (const char* bad :
       {"nan", "-nan", "inf", "-inf", "infinity", "1e18", "1e300", "86400.5", "-0.5", "1x"}) {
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
  for (const char* bad :
       {"<Up", "<Bogus>", "<wait>", "<wait -1>", "<mouse 1>", "<click middle>", "<>", "\xC3\xA9"}) {
    EXPECT_NE(parse_key_script(bad).error, "") << bad;
  }
}

}  // namespace
