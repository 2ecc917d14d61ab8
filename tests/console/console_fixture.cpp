#include "console_fixture.h"

#include "console/fastwrite.h"
#include "console/keyinput.h"
#include "console/savedwin.h"
#include "pc/bios_data.h"
#include "rtl/system.h"

namespace console_testing {

ConsoleTest::ConsoleTest(pc::MachineConfig config, rtl::RuntimeConfig runtime)
    : ProgramTest(config, runtime) {
  console::InitFastQVX();
  console::init_keyinput();
  console::init_savedwin();
}

MenuOutcome ConsoleTest::run_menu(const console::Menu_record& menu, const std::string& script,
                                  int16_t choice, bool windowed) {
  keys(script);
  MenuOutcome out;
  out.choice = choice;
  const testing_support::Ending e = run_to_end([&] {
    console::DisplayMenu(menu, windowed, out.choice, out.retcode);
    out.finished = true;
  });
  EXPECT_FALSE(e.ended) << "the menu ended the program with exit code " << e.exit_code;
  return out;
}

std::vector<uint8_t> ConsoleTest::get_keys(const std::string& script, int n) {
  keys(script);
  std::vector<uint8_t> codes;
  run_to_end([&] {
    for (int i = 0; i < n; ++i) codes.push_back(console::GetKey());
  });
  return codes;
}

void ConsoleTest::fill_pattern() {
  for (uint16_t i = 0; i < 2000; ++i) {
    rtl::SetMemW(0xB800, uint16_t(i * 2), uint16_t((i * 7 % 251 + 1) << 8 | (i % 223 + 32)));
  }
}

void ConsoleTest::type_entry(uint16_t entry) {
  pc::Memory& mem = m().memory;
  const uint16_t tail = mem.read16(pc::bda::kKeyTail);
  uint16_t next = uint16_t(tail + 2);
  if (next >= mem.read16(pc::bda::kBufferEndPtr)) next = mem.read16(pc::bda::kBufferStartPtr);
  mem.write16(pc::bda::kBase + tail, entry);
  mem.write16(pc::bda::kKeyTail, next);
}

pc::Registers ConsoleTest::bios_cursor() {
  pc::Registers r;
  r.ax = 0x0300;
  rtl::Intr(0x10, r);
  return r;
}

console::Menu_record menu_of(std::initializer_list<const char*> topics) {
  console::Menu_record menu;
  console::Menu_Set(menu);
  for (const char* t : topics) menu.Topic[size_t(++menu.TotalPicks)] = std::string_view(t);
  return menu;
}

}  // namespace console_testing
