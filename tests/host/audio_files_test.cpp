// The WAV and VGM files of the sound output: the WAV read back by sox, the
// VGM checked against the format's header rules and its command stream.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/pc/sound/audio_output.h"
#include "host/pc/sound/vgm_writer.h"
#include "host/pc/sound/wav_writer.h"
#include "pc/opl2.h"
#include "support/program_fixture.h"
#include "support/sound_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::gd3_strings;
using testing_support::le32;
using testing_support::parse_vgm;
using testing_support::read_bytes;
using testing_support::VgmFile;

constexpr uint64_t kPitPerSample = pc::Opl2::kPitTicksPerSample;

class AudioFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("velmar_audio_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  host::AudioOptions options(bool wav, bool vgm) {
    host::AudioOptions o;
    o.device = host::AudioOptions::Device::kNone;
    if (wav) o.wav_path = (dir / "out.wav").string();
    if (vgm) o.vgm_path = (dir / "out.vgm").string();
    o.vgm_tag.track = "Test tune";
    o.vgm_tag.game = "Test game";
    return o;
  }
  void out(uint8_t reg, uint8_t value) {
    chip.write_address(reg, now);
    chip.write_data(value, now);
  }
  // A sine on channel 0 keyed on at the present time.
  void play_note() {
    out(0x23, 0x21);
    out(0x63, 0xF0);
    out(0x83, 0x0F);
    out(0xC0, 0x01);
    out(0xA0, 0x41);
    out(0xB0, 0x32);
  }

  fs::path dir;
  pc::Opl2 chip;
  uint64_t now = 0;
};

bool have_sox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

std::string run(const std::string& command) {
  std::string result;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) result += buf;
    pclose(p);
  }
  while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) result.pop_back();
  return result;
}

std::string sox_info(const fs::path& wav, const char* what) {
  return run("sox --i " + std::string(what) + " '" + wav.string() + "' 2>&1");
}

// Samples as sox decodes them.
std::vector<int16_t> sox_samples(const fs::path& wav) {
  fs::path raw = wav;
  raw += ".raw";
  std::string cmd = "sox '" + wav.string() + "' -t raw -e signed -b 16 -L '" + raw.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<uint8_t> bytes = read_bytes(raw);
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

TEST_F(AudioFiles, WavReadBackBySox) {
  if (!have_sox()) GTEST_SKIP() << "sox is not installed";
  host::AudioOutput audio;
  ASSERT_EQ(audio.open(options(true, false)), "");
  ASSERT_TRUE(audio.wants_sound());
  chip.set_listener(&audio, audio.wants_sound());
  now = 1000 * kPitPerSample;
  play_note();
  chip.advance_to(pc::Opl2::kSampleRate * kPitPerSample);
  audio.close();

  fs::path wav = dir / "out.wav";
  EXPECT_EQ(sox_info(wav, "-r"), "49716");
  EXPECT_EQ(sox_info(wav, "-c"), "1");
  EXPECT_EQ(sox_info(wav, "-b"), "16");
  EXPECT_EQ(sox_info(wav, "-s"), "49716");

  // The same samples the chip makes on its own.
  pc::Opl2 twin;
  std::vector<int16_t> expected(pc::Opl2::kSampleRate);
  twin.render(std::span(expected.data(), 1000));
  for (auto [reg, value] : {std::pair{0x23, 0x21},
                            {0x63, 0xF0},
                            {0x83, 0x0F},
                            {0xC0, 0x01},
                            {0xA0, 0x41},
                            {0xB0, 0x32}}) {
    twin.write_register(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  }
  twin.render(std::span(expected.data() + 1000, expected.size() - 1000));
  EXPECT_EQ(sox_samples(wav), expected);
}

// A run cut short (the writer never closed) still leaves a file sox accepts,
// holding all but the last half second; the destructor finishes it.
TEST_F(AudioFiles, WavValidWithoutClose) {
  if (!have_sox()) GTEST_SKIP() << "sox is not installed";
  fs::path wav = dir / "cut.wav";
  fs::path copy = dir / "copy.wav";
  {
    host::WavWriter writer;
    ASSERT_EQ(writer.open(wav.string(), pc::Opl2::kSampleRate), "");
    std::vector<int16_t> block(1000, 1234);
    for (int i = 0; i < 120; ++i) writer.write(block);  // 120,000 samples
    fs::copy_file(wav, copy);
  }
  int cut = std::stoi(sox_info(copy, "-s"));
  EXPECT_GE(cut, 120000 - 49716 / 2);
  EXPECT_LE(cut, 120000);
  EXPECT_EQ(sox_info(wav, "-s"), "120000");
}

TEST_F(AudioFiles, UnwritablePathIsAnError) {
  host::AudioOutput audio;
  host::AudioOptions o = options(true, false);
  o.wav_path = (dir / "no" / "such" / "dir.wav").string();
  EXPECT_NE(audio.open(o), "");
  o = options(false, true);
  o.vgm_path = (dir / "no" / "such" / "dir.vgm").string();
  EXPECT_NE(audio.open(o), "");
}

// ---------------------------------------------------------------- VGM

TEST_F(AudioFiles, VgmFollowsTheHeaderRules) {
  host::AudioOutput audio;
  ASSERT_EQ(audio.open(options(false, true)), "");
  EXPECT_FALSE(audio.wants_sound());  // a log needs no synthesis
  chip.set_listener(&audio, audio.wants_sound());
  now = 12345 * kPitPerSample;
  play_note();
  now = 30000 * kPitPerSample;
  out(0xB0, 0x12);  // key off
  const uint64_t end_samples = 2 * pc::Opl2::kSampleRate;
  chip.advance_to(end_samples * kPitPerSample);
  audio.set_end_position(chip.sample_pos());
  audio.close();

  VgmFile v = parse_vgm(dir / "out.vgm");
  ASSERT_EQ(v.error, "");
  const auto& d = v.bytes;
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "Vgm ");
  EXPECT_EQ(le32(d, 0x04), d.size() - 4);
  EXPECT_GE(le32(d, 0x08), 0x151u);
  EXPECT_EQ(le32(d, 0x50), 3579545u);
  EXPECT_EQ(le32(d, 0x1C), 0u);  // no loop
  EXPECT_GE(v.data_at, 0x80u);
  EXPECT_TRUE(v.ended);
  EXPECT_EQ(v.gd3_at, v.end_at + 1);
  EXPECT_EQ(le32(d, 0x18), v.waited);
  EXPECT_EQ(v.waited, 2 * 44100u);

  ASSERT_EQ(v.writes.size(), 7u);
  EXPECT_EQ(v.writes[0].first, 12345u * 44100 / 49716);
  EXPECT_EQ(v.writes[5].second, (std::pair<uint8_t, uint8_t>{0xB0, 0x32}));
  EXPECT_EQ(v.writes[6].first, 30000u * 44100 / 49716);

  ASSERT_EQ(std::string(d.begin() + v.gd3_at, d.begin() + v.gd3_at + 4), "Gd3 ");
  EXPECT_EQ(le32(d, v.gd3_at + 4), 0x100u);
  EXPECT_EQ(v.gd3_at + 12 + le32(d, v.gd3_at + 8), d.size());
  std::vector<std::string> tag = gd3_strings(v);
  ASSERT_EQ(tag.size(), 11u);
  EXPECT_EQ(tag[0], "Test tune");
  EXPECT_EQ(tag[2], "Test game");
}

// Long gaps are split into waits of at most 65,535 samples.
TEST(VgmWriter, LongWaitsAreSplit) {
  fs::path path = fs::temp_directory_path() / "velmar_vgm_long.vgm";
  {
    host::VgmWriter w;
    ASSERT_EQ(w.open(path.string(), {}), "");
    w.write(0x20, 0x01, 0);
    w.write(0x20, 0x02, 10 * 49716);  // 441,000 VGM samples later
    w.write(0x20, 0x03, 10 * 49716 + 9);
  }
  VgmFile v = parse_vgm(path);
  fs::remove(path);
  ASSERT_EQ(v.error, "");
  ASSERT_EQ(v.writes.size(), 3u);
  EXPECT_EQ(v.writes[1].first, 441000u);
  EXPECT_EQ(v.writes[2].first, (10ull * 49716 + 9) * 44100 / 49716);
  EXPECT_EQ(le32(v.bytes, 0x18), v.waited);
}

// A run that never writes the chip (as with /NOSND): the WAV is silence of
// the run's length and the VGM holds no writes.
TEST_F(AudioFiles, ChipNeverWrittenGivesSilence) {
  {
    host::AudioOutput audio;
    ASSERT_EQ(audio.open(options(true, true)), "");
    chip.set_listener(&audio, audio.wants_sound());
    chip.advance_to(pc::Opl2::kSampleRate * kPitPerSample);
    audio.set_end_position(chip.sample_pos());
  }  // the destructor finishes both files
  VgmFile v = parse_vgm(dir / "out.vgm");
  ASSERT_EQ(v.error, "");
  EXPECT_TRUE(v.writes.empty());
  EXPECT_EQ(v.waited, 44100u);
  std::vector<uint8_t> wav = read_bytes(dir / "out.wav");
  ASSERT_EQ(wav.size(), 44u + 2 * 49716);
  EXPECT_EQ(le32(wav, 40), 2u * 49716);
  EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
