#pragma once
// Fixtures for tests of the run-time and the program's modules: a fresh
// virtual PC in virtual time and a freshly started run-time for every test,
// input fed as a key script, and helpers to read the text page. The host's
// session feeds the script; it stays inside the fixture, so a test sees the
// machine and the run-time and no header of the host.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "rtl/system.h"
#include "test_files.h"

namespace testing_support {

// How a piece of program code ended when run through run_to_end().
struct Ending {
  bool ended = false;           // the program ended (Halt, RunError, DOS 4Ch)
  int exit_code = 0;            // its exit code
  bool script_ran_out = false;  // the host stopped it: it waited for input after the script
};

class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(pc::MachineConfig config = {}, rtl::RuntimeConfig runtime = {});
  ~ProgramTest() override;

  // Replaces the key script (same syntax as --keys) from now on.
  void keys(const std::string& script);
  // Runs `body`; catches the program's end and the script running out.
  Ending run_to_end(const std::function<void()>& body);

  // The visible page: text of a row (1-based), a cell's character and
  // attribute (1-based column, row).
  std::string row_text(int row) const;
  uint8_t char_at(int col, int row) const;
  uint8_t attr_at(int col, int row) const;
  std::vector<uint8_t> page() const;  // the 4000 bytes of the visible page

  pc::Machine& m() { return *machine_; }

 private:
  struct Host;  // the front end and the session that plays the script

  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<Host> host_;
};

}  // namespace testing_support
