// The DOS calls (interrupt 21h) the program makes, on a bare machine in a
// fresh directory: vectors, the DTA, version and time, files and their
// errors, directory search, the console handles and the program's end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/bios_data.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

constexpr pc::FarPtr kName{0x0000, 0x3000};  // where names are put for DOS
constexpr pc::FarPtr kBuffer{0x0000, 0x3100};
constexpr pc::FarPtr kDta{0x0000, 0x3200};

class DosTest : public ::testing::Test {
 protected:
  DosTest() : m(config()) {
    char tmpl[] = "/tmp/velmar-dos-XXXXXX";
    dir_ = mkdtemp(tmpl);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~DosTest() override {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  static pc::MachineConfig config() {
    pc::MachineConfig c;
    c.virtual_start_seconds = 13 * 3600 + 14 * 60 + 15;
    return c;
  }

  pc::Registers dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                    uint16_t ds = 0) {
    pc::Registers r = pc::Registers::with(ax, bx, cx, dx);
    r.ds = ds;
    m.int86(0x21, r);
    return r;
  }
  // A call with an ASCIIZ name at DS:DX.
  pc::Registers named(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    for (size_t i = 0; i <= name.size(); ++i)
      m.memory.write8(kName.linear() + uint32_t(i), uint8_t(name.c_str()[i]));
    return dos(ax, 0, cx, kName.off, kName.seg);
  }
  pc::Registers write(uint16_t handle, const std::string& bytes) {
    m.memory.copy_in(kBuffer.linear(),
                     std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return dos(0x4000, handle, uint16_t(bytes.size()), kBuffer.off, kBuffer.seg);
  }
  std::string read(uint16_t handle, uint16_t n, pc::Registers* out = nullptr) {
    const pc::Registers r = dos(0x3F00, handle, n, kBuffer.off, kBuffer.seg);
    if (out) *out = r;
    if (r.carry()) return "<error>";
    std::string s(r.ax, '\0');
    for (uint16_t i = 0; i < r.ax; ++i) s[i] = char(m.memory.read8(kBuffer.linear() + i));
    return s;
  }
  static void make_file(const std::string& name, const std::string& text) {
    std::ofstream(name) << text;
  }
  std::string dta_name() const {
    std::string s;
    for (uint32_t i = 0; i < 13; ++i) {
      const char c = char(m.memory.read8(kDta.linear() + 0x1E + i));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }

  pc::Machine m;

 private:
  std::string dir_;
  std::filesystem::path previous_;
};

TEST_F(DosTest, SetAndGetAVector) {
  dos(0x2560, 0, 0, 0x5678, 0x1234);
  EXPECT_EQ(m.cpu.vector(0x60), (pc::FarPtr{0x5678, 0x1234}));
  const pc::Registers r = dos(0x3560);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
  EXPECT_FALSE(r.carry());
  const pc::Registers bios = dos(0x3510);  // a vector DOS did not set
  EXPECT_EQ((pc::FarPtr{bios.bx, bios.es}), m.cpu.vector(0x10));
}

TEST_F(DosTest, VersionDtaAndAnUnknownFunction) {
  EXPECT_EQ(dos(0x3000).ax, 0x0005);  // AL major 5, AH minor 0
  pc::Registers r = dos(0x2F00);
  EXPECT_EQ((pc::FarPtr{r.bx, r.es}), (pc::FarPtr{0x0080, pc::Dos::kPsp.seg}));  // the PSP's
  dos(0x1A00, 0, 0, kDta.off, kDta.seg);
  r = dos(0x2F00);
  EXPECT_EQ((pc::FarPtr{r.bx, r.es}), kDta);
  r = dos(0x9900);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 1);  // invalid function
}

TEST_F(DosTest, TheTimeIsTheMachinesTimeOfDay) {
  pc::Registers r = dos(0x2C00);
  EXPECT_EQ(r.cx, 13 << 8 | 14);
  EXPECT_EQ(r.dx, 15 << 8 | 0);
  m.clock.advance_to(m.clock.now() + pc::Clock::from_ms(1510));
  r = dos(0x2C00);
  EXPECT_EQ(r.dh(), 16);
  EXPECT_EQ(r.dl(), 51);
}

TEST_F(DosTest, CreateWriteSeekReadTruncateCloseDelete) {
  pc::Registers r = named(0x3C00, "NOTE.TXT");
  ASSERT_FALSE(r.carry());
  const uint16_t h = r.ax;
  EXPECT_GE(h, 5);  // 0-4 are the standard handles
  EXPECT_EQ(write(h, "hello").ax, 5);
  r = dos(0x4200, h, 0, 1);  // from the start, offset 1
  EXPECT_EQ(r.dx << 16 | r.ax, 1);
  EXPECT_EQ(read(h, 100), "ello");
  r = dos(0x4202, h, 0xFFFF, 0xFFFE);  // from the end, offset -2
  EXPECT_EQ(r.dx << 16 | r.ax, 3);
  EXPECT_EQ(dos(0x4000, h, 0, kBuffer.off, kBuffer.seg).ax, 0);  // no bytes: truncate here
  EXPECT_FALSE(dos(0x3E00, h).carry());
  EXPECT_EQ(m.dos.open_files(), 0);
  EXPECT_EQ(std::filesystem::file_size("NOTE.TXT"), 3u);

  r = named(0x3D00, "NOTE.TXT");  // read only
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(read(r.ax, 10), "hel");
  EXPECT_TRUE(write(r.ax, "x").carry());  // not open for writing
  dos(0x3E00, r.ax);
  EXPECT_FALSE(named(0x4100, "NOTE.TXT").carry());
  EXPECT_FALSE(std::filesystem::exists("NOTE.TXT"));
}

TEST_F(DosTest, ErrorsComeBackWithTheCarryAndTheDosCode) {
  make_file("PLAIN.TXT", "x");
  std::filesystem::create_directory("SUBDIR");
  ASSERT_EQ(symlink("PLAIN.TXT", "LINK.TXT"), 0);
  const struct {
    const char* what;
    uint16_t ax;
    const char* name;
    uint16_t error;
  } cases[] = {
      {"open a missing file", 0x3D00, "NONE.TXT", 2},
      {"delete a missing file", 0x4100, "NONE.TXT", 2},
      {"open with a directory part", 0x3D00, "SUBDIR/X.TXT", 3},
      {"create with a drive", 0x3C00, "C:X.TXT", 3},
      {"create with a backslash", 0x3C00, "SUBDIR\\X.TXT", 3},
      {"open the parent", 0x3D00, "..", 3},
      {"open an empty name", 0x3D00, "", 3},
      {"open a directory", 0x3D00, "SUBDIR", 5},
      {"delete a directory", 0x4100, "SUBDIR", 5},
      {"open through a link", 0x3D00, "LINK.TXT", 5},
      {"create through a link", 0x3C00, "LINK.TXT", 5},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    const pc::Registers r = named(c.ax, c.name);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, c.error);
  }
  std::ifstream plain("PLAIN.TXT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(plain), {}), "x");  // the link wrote nothing
  for (uint16_t ax : {uint16_t(0x3E00), uint16_t(0x3F00), uint16_t(0x4200)}) {
    const pc::Registers r = dos(ax, 9);  // never opened
    EXPECT_TRUE(r.carry()) << ax;
    EXPECT_EQ(r.ax, 6) << ax;
  }
  EXPECT_EQ(m.dos.open_files(), 0);
}

// The host is told why a file operation failed, which the DOS error code
// cannot say: the first failure since the last create, with its reason.
TEST_F(DosTest, TheFirstFailureSinceACreateIsKeptWithTheHostsReason) {
  using Step = pc::Dos::FileFailure::Step;
  make_file("PLAIN.TXT", "x");
  std::filesystem::create_directory("SUBDIR");
  ASSERT_EQ(symlink("PLAIN.TXT", "LINK.TXT"), 0);
  ASSERT_EQ(link("PLAIN.TXT", "HARD.TXT"), 0);
  const struct {
    const char* what;
    std::function<void()> act;
    Step step;
    const char* name;
    const char* cause;
  } cases[] = {
      {"find a missing file", [&] { named(0x4E00, "NONE.TMP", 0x3F); }, Step::kFind, "NONE.TMP",
       ""},
      {"create over a directory", [&] { named(0x3C00, "SUBDIR"); }, Step::kCreate, "SUBDIR",
       "a directory has that name"},
      {"create over a symbolic link", [&] { named(0x3C00, "LINK.TXT"); }, Step::kCreate, "LINK.TXT",
       "a symbolic link has that name"},
      {"create over a file with two names", [&] { named(0x3C00, "HARD.TXT"); }, Step::kCreate,
       "HARD.TXT", "the file there has other links"},
      {"open a missing file", [&] { named(0x3D00, "NONE.TXT"); }, Step::kOpen, "NONE.TXT",
       "No such file or directory"},
      {"write to a file open for reading", [&] { write(named(0x3D00, "PLAIN.TXT").ax, "y"); },
       Step::kWrite, "PLAIN.TXT", "Bad file descriptor"},
      {"read a file open for writing", [&] { read(named(0x3D01, "PLAIN.TXT").ax, 1); }, Step::kRead,
       "PLAIN.TXT", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    named(0x3D00, "NONE.TMP");  // an earlier failure, before the create
    const pc::Registers created = named(0x3C00, "START.TMP");
    ASSERT_FALSE(created.carry());
    dos(0x3E00, created.ax);
    EXPECT_FALSE(m.dos.file_failure()) << "a create starts afresh";
    c.act();
    named(0x3D00, "OTHER.TXT");  // a later failure does not replace the first
    const std::optional<pc::Dos::FileFailure>& f = m.dos.file_failure();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->step, c.step);
    EXPECT_EQ(f->name, c.name);
    EXPECT_EQ(f->cause, c.cause);
    for (uint16_t h = 5; h < 20; ++h) dos(0x3E00, h);
  }
}

TEST_F(DosTest, FifteenFilesMayBeOpenAtOnce) {
  make_file("A.TXT", "a");
  std::set<uint16_t> handles;
  for (int i = 0; i < 15; ++i) {
    const pc::Registers r = named(0x3D00, "A.TXT");
    ASSERT_FALSE(r.carry()) << i;
    handles.insert(r.ax);
  }
  EXPECT_EQ(handles.size(), 15u);
  pc::Registers r = named(0x3D00, "A.TXT");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 4);  // too many open files
  dos(0x3E00, *handles.begin());
  r = named(0x3D00, "A.TXT");
  EXPECT_EQ(r.ax, *handles.begin());  // the freed handle is the next one
}

TEST_F(DosTest, FindFirstAndNextMatchTheWildcardIntoTheDta) {
  make_file("ONE.DAT", "12345");
  make_file("TWO.DAT", "");
  make_file("OTHER.TXT", "");
  make_file(".HIDDEN.DAT", "");
  std::filesystem::create_directory("DIR.DAT");
  dos(0x1A00, 0, 0, kDta.off, kDta.seg);
  const struct {
    uint16_t attributes;
    std::set<std::string> names;
  } cases[] = {
      {0x00, {"ONE.DAT", "TWO.DAT"}},
      {0x02, {"ONE.DAT", "TWO.DAT", ".HIDDEN.DAT"}},
      {0x10, {"ONE.DAT", "TWO.DAT", "DIR.DAT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    std::set<std::string> found;
    pc::Registers r = named(0x4E00, "*.DAT", c.attributes);
    while (!r.carry()) {
      found.insert(dta_name());
      if (dta_name() == "ONE.DAT") {
        EXPECT_EQ(m.memory.read32(kDta.linear() + 0x1A), 5u);  // the size
        EXPECT_EQ(m.memory.read8(kDta.linear() + 0x15) & 0x10, 0);
      }
      if (dta_name() == "DIR.DAT") {
        EXPECT_EQ(m.memory.read8(kDta.linear() + 0x15) & 0x10, 0x10);
      }
      r = dos(0x4F00);
    }
    EXPECT_EQ(r.ax, 0x12);  // no more files
    EXPECT_EQ(found, c.names);
  }
  const pc::Registers none = named(0x4E00, "*.XYZ");
  EXPECT_TRUE(none.carry());
  EXPECT_EQ(none.ax, 2);  // the first search finds nothing: file not found
  EXPECT_EQ(named(0x4E00, "DIR.DAT/*").ax, 3);
}

TEST_F(DosTest, TheConsoleHandlesWriteAtTheCursorAndScroll) {
  std::string echoed;
  m.dos.set_console_echo([&](std::string_view s) { echoed += s; });
  pc::Registers r;
  r.ax = 0x0200;
  r.dx = 0x1800;  // row 24, column 0
  m.int86(0x10, r);
  m.memory.write16(0xB8000 + 2 * 80, 0x1F58);  // row 1 'X' in white on blue
  EXPECT_EQ(write(1, "ab\r\ncd").ax, 6);
  EXPECT_EQ(echoed, "ab\r\ncd");
  // The line feed on the last row scrolled the page up by one.
  EXPECT_EQ(m.memory.read16(0xB8000), 0x1F58);
  EXPECT_EQ(m.memory.read8(0xB8000 + 23 * 160), 'a');
  EXPECT_EQ(m.memory.read8(0xB8000 + 24 * 160 + 2), 'd');
  EXPECT_EQ(m.memory.read8(pc::bda::kCursorPos), 2);  // column 2, row 24
  EXPECT_EQ(m.memory.read8(pc::bda::kCursorPos + 1), 24);
  write(2, "\be");
  EXPECT_EQ(m.memory.read8(0xB8000 + 24 * 160 + 2), 'e');  // the back space stepped back over 'd'
}

TEST_F(DosTest, EndingTheProgramClosesItsFilesAndCarriesTheExitCode) {
  make_file("A.TXT", "a");
  named(0x3D00, "A.TXT");
  ASSERT_EQ(m.dos.open_files(), 1);
  const struct {
    uint8_t n;
    uint16_t ax;
    int code;
  } cases[] = {
      {0x21, 0x4C07, 7}, {0x21, 0x4CFF, 255}, {0x23, 0x0000, 255}};  // 23h: Ctrl-Break's default
  for (auto c : cases) {
    pc::Registers r;
    r.ax = c.ax;
    try {
      m.int86(c.n, r);
      ADD_FAILURE() << "the program went on";
    } catch (const pc::ProgramEnded& end) {
      EXPECT_EQ(end.exit_code, c.code);
    }
  }
  EXPECT_EQ(m.dos.open_files(), 0);
}

}  // namespace
