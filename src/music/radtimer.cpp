#include "music/radtimer.h"

#include "music/music_state.h"
#include "music/radplay.h"
#include "rtl/system.h"

namespace music {

namespace {

constexpr uint8_t kTimerVector = 0x08;
constexpr uint16_t kVectorOffset = kTimerVector * 4;  // in the table at 0000:0000
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint8_t kChannel0Mode3 = 0x36;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;

pc::FarPtr read_timer_vector() {
  return {rtl::MemW(0, kVectorOffset), rtl::MemW(0, kVectorOffset + 2)};
}

void write_timer_vector(pc::FarPtr p) {
  rtl::SetMemW(0, kVectorOffset, p.off);
  rtl::SetMemW(0, kVectorOffset + 2, p.seg);
}

void program_divisor(uint16_t divisor) {
  rtl::port_out(kPitControl, kChannel0Mode3);
  rtl::port_out(kPitChannel0, uint8_t(divisor));
  rtl::port_out(kPitChannel0, uint8_t(divisor >> 8));
}

}  // namespace

void SetTimer(uint16_t rate) {
  MusicState& s = *MusicVars;
  const auto divisor = uint16_t(kTimerDividend / rate);
  program_divisor(divisor);
  s.TimerSteps = divisor;
  s.TimerCnt = 0;
}

void ResetTimer() { program_divisor(0); }

void PlayerInt(pc::Registers& regs) {
  PlayMusic();
  MusicState& s = *MusicVars;
  if (s.FixTimer) {
    s.TimerCnt = uint16_t(s.TimerCnt + s.TimerSteps);
    if (s.TimerCnt >= s.TimerSteps) {  // no wrap: this tick ends here
      rtl::port_out(kPicCommand, kEndOfInterrupt);
      return;
    }
  }
  rtl::chain_to(s.OldInt, regs);
}

void StartRADTimer() {
  MusicState& s = *MusicVars;
  rtl::disable_interrupts();
  s.OldInt = read_timer_vector();
  s.OldExitProc = rtl::ExitProc;
  rtl::ExitProc = NewExitProc;
  write_timer_vector(rtl::install_handler("music int 08h", PlayerInt));
  if (s.FixTimer) SetTimer(kMusicRate);
  rtl::enable_interrupts();
  s.RADTimer = true;
}

void NewExitProc() {
  MusicState& s = *MusicVars;
  rtl::ExitProc = s.OldExitProc;
  if (!s.RADTimer) return;
  rtl::disable_interrupts();
  write_timer_vector(s.OldInt);
  if (s.FixTimer) ResetTimer();
  rtl::enable_interrupts();
  s.RADPlaying = false;
  s.RADTimer = false;
}

}  // namespace music
