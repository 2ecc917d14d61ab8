// The sound switch: the first argument, upper-cased, compared with "/NOSND"
// at each of the three places that depend on it.

#include "pc/opl2.h"
#include "pc/pit.h"
#include "whole_run.h"

namespace {

using testing_support::run_velmar;
using testing_support::TempDir;

struct SwitchCase {
  std::vector<std::string> program_args;
  bool sound;
};

TEST(SoundSwitch, OnlyAFirstArgumentOfNosndInAnyCaseSilencesTheMusic) {
  const SwitchCase cases[] = {
      {{}, true},          {{"/nosnd"}, false},     {{"/NoSnd"}, false},
      {{"/NOSNDX"}, true}, {{"x", "/NOSND"}, true}, {{"/NOSND"}, false},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.program_args.empty() ? std::string("no argument") : c.program_args[0]);
    TempDir dir;
    std::vector<std::string> args{"--display=none", "--keys=<wait 3> <Esc>"};
    args.insert(args.end(), c.program_args.begin(), c.program_args.end());
    int chip_writes = 0;
    auto r = run_velmar(args, [&](pc::Machine& m) {
      m.ports.set_observer([&](uint16_t port, uint8_t, bool write) {
        if (write && (port == 0x388 || port == 0x389)) ++chip_writes;
      });
    });
    EXPECT_EQ(r.status, 0);
    if (c.sound) {
      EXPECT_GT(chip_writes, 1000);  // three seconds of the tune
      // Stopped at shutdown: every operator register from 20h to F5h is 0.
      for (int reg = 0x20; reg <= 0xF5; ++reg)
        EXPECT_EQ(r.machine->opl2.reg(uint8_t(reg)), 0) << reg;
    } else {
      EXPECT_EQ(chip_writes, 0);  // the chip is never written
    }
    EXPECT_EQ(r.machine->pit.divisor(0), 65536u);  // the timer back either way
  }
}

}  // namespace
