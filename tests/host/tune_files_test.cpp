// The tune player's sound files: the name a module's tags carry, and the
// VGM log's loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/pc/sound/vgm_writer.h"
#include "host/program/runner.h"
#include "host/program/tune/sound_tags.h"
#include "support/program_fixture.h"
#include "support/sound_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::le32;

// A RAD 1.0 module of one empty pattern: its description (none when
// empty), no instruments, one order entry, an empty pattern table.
std::vector<uint8_t> small_module(const std::string& description) {
  std::vector<uint8_t> m = {
      'R', 'A', 'D', ' ', 'b', 'y', ' ', 't',  'e',
      's', 't', ' ', ' ', ' ', ' ', ' ', 0x10, uint8_t((description.empty() ? 0 : 0x80) | 6)};
  if (!description.empty()) {
    m.insert(m.end(), description.begin(), description.end());
    m.push_back(0);
  }
  m.insert(m.end(), {0, 1, 0});  // no instruments; one order entry: pattern 0
  m.resize(m.size() + 64, 0);
  return m;
}

TEST(SoundTags, AModuleIsNamedByTheFirstLineOfItsDescription) {
  const struct {
    const char* what;
    std::vector<uint8_t> module;
    std::string name;
  } cases[] = {
      {"no description", small_module(""), ""},
      {"the first line that holds more than blanks, trimmed",
       small_module("\x01\x03\x01  Tune of the Day \x01"
                    "by Someone"),
       "Tune of the Day"},
      {"a code of 02h-1Fh stands for that many blanks",
       small_module("A\x03"
                    "B"),
       "A   B"},
      {"code page 437", small_module("M\x81sik"), "M\xc3\xbcsik"},
      {"not a module",
       {'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x86, 'X', 0},
       ""},
      {"cut short", {'R', 'A', 'D', ' '}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::rad_module_name(c.module), c.name) << c.what;
}

// --play-tune=FILE tags the VGM with the module's own name, else the
// file's name; never with the magazine's tune's.
TEST(SoundTags, ThePlayedModuleNamesItsVgm) {
  testing_support::TempDir dir;
  const struct {
    std::string description, file, track;
  } cases[] = {{"Tune of the Day", "day.rad", "Tune of the Day"}, {"", "plain.rad", "plain.rad"}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> m = small_module(c.description);
    std::ofstream(dir.file(c.file), std::ios::binary)
        .write(reinterpret_cast<const char*>(m.data()), std::streamsize(m.size()));
    const std::string vgm = dir.file(c.file + ".vgm");
    ASSERT_EQ(host::host_main({"--play-tune=" + dir.file(c.file), "--time=virtual", "--seconds=1",
                               "--audio=none", "--vgm=" + vgm}),
              0);
    const std::vector<std::string> tag =
        testing_support::gd3_strings(testing_support::parse_vgm(vgm));
    ASSERT_GE(tag.size(), 3u);
    EXPECT_EQ(tag[0], c.track);
    for (const std::string& s : tag) EXPECT_EQ(s.find("ADLIBRAD"), std::string::npos) << s;
  }
}

// The VGM samples the commands from the data's start up to `until` wait.
uint64_t waits_before(const std::vector<uint8_t>& d, size_t until) {
  uint64_t waited = 0;
  for (size_t at = 0x80; at < until;) {
    const uint8_t c = d[at];
    if (c == 0x5A) {
      at += 3;
    } else if (c == 0x61) {
      waited += uint64_t(d[at + 1]) | uint64_t(d[at + 2]) << 8;
      at += 3;
    } else if (c >= 0x70 && c <= 0x7F) {
      waited += uint64_t(c - 0x6F);
      ++at;
    } else {
      ADD_FAILURE() << "command " << int(c) << " before the loop point";
      return 0;
    }
  }
  return waited;
}

// A mark between two writes splits the wait there; the loop offset points
// at the command after it and the loop runs from it to the end. A mark
// looped to that was never made leaves the log without a loop.
TEST(VgmWriter, TheLoopGoesBackToItsMark) {
  testing_support::TempDir dir;
  const uint64_t mark_at = 49716;  // one second: 44,100 VGM samples
  for (const bool loops : {true, false}) {
    const std::string path = dir.file(loops ? "loop.vgm" : "none.vgm");
    {
      host::VgmWriter w;
      ASSERT_EQ(w.open(path, {}), "");
      w.write(0x20, 0x01, 100);
      w.mark(0, 100);
      w.mark(1, mark_at);  // ahead of the writes when it is made
      w.write(0x20, 0x02, 3 * mark_at);
      w.advance_to(4 * mark_at);
      w.loop_to(loops ? 1 : 7);
    }
    const testing_support::VgmFile v = testing_support::parse_vgm(path);
    ASSERT_EQ(v.error, "");
    const uint32_t total = le32(v.bytes, 0x18);
    EXPECT_EQ(total, 4 * 44100u);
    if (!loops) {
      EXPECT_EQ(le32(v.bytes, 0x1C), 0u);
      EXPECT_EQ(le32(v.bytes, 0x20), 0u);
      continue;
    }
    const size_t loop_at = 0x1C + le32(v.bytes, 0x1C);
    ASSERT_GT(loop_at, 0x80u);
    EXPECT_EQ(waits_before(v.bytes, loop_at), 44100u);
    EXPECT_EQ(le32(v.bytes, 0x20), total - 44100u);
  }
}

}  // namespace
