#include "shell/velmar1.h"

#include "console/asmmisc.h"
#include "console/fastwrite.h"
#include "console/keyinput.h"
#include "console/savedwin.h"
#include "console/stringhelp.h"
#include "content/disclaim.h"
#include "content/nfos.h"
#include "content/nzpdnfo.h"
#include "content/psgnfo.h"
#include "content/razorcd.h"
#include "content/riscnfo.h"
#include "content/ror96.h"
#include "content/screens.h"
#include "content/spool.h"
#include "content/tdu.h"
#include "music/adlib.h"
#include "music/radplay.h"
#include "palette/fadeunit.h"
#include "rtl/crt.h"
#include "rtl/system.h"
#include "saver/scrnsavr.h"
#include "shell/menus.h"

namespace shell {

rtl::ModuleState<MainState> Main;

namespace {

void SetVideoMode3() {
  pc::Registers r;
  r.ax = 0x0003;
  rtl::Intr(0x10, r);
}

// The sound switch is not kept anywhere: every place that depends on it
// fetches the first argument, upper-cases it and compares it again.
bool SoundOn() { return console::Upper(rtl::ParamStr(1)).view() != "/NOSND"; }

// The time of day seeds the generator: CX (hours, minutes) is the low word,
// DX (seconds, hundredths) the high word.
void SeedRandomFromClock() {
  pc::Registers r;
  r.ax = 0x2C00;
  rtl::MsDos(r);
  rtl::RandSeed = uint32_t(r.cx) | uint32_t(r.dx) << 16;
}

// Creates or truncates the spool file, writes nothing into it, closes and
// deletes it. File errors are not looked at: a directory that cannot be
// written to leaves nothing behind anyway.
void WipeSpoolFile() {
  rtl::Rewrite(Main->T);
  rtl::Write(Main->T, "");
  rtl::Close(Main->T);
  rtl::Erase(Main->T);
  rtl::IOResult();
}

void StartUp() {
  SetVideoMode3();
  palette::InitCol();
  palette::SetBrightness(0);
  content::Loadfont(content::ScribbleAddr());
  if (SoundOn()) music::StartMusic();
  DrawTitleScreen();
  palette::FadeIN(18);
  rtl::Assign(Main->T, content::kSpoolFileName);
  SeedRandomFromClock();
  saver::SetTimeOut(120);
  saver::SetDelay(1);
  rtl::ClrScr();
}

[[noreturn]] void ShutDown() {
  palette::FadeOUT(30);
  if (SoundOn()) music::StopRAD();
  WipeSpoolFile();
  if (SoundOn()) console::Reset_StartUp_Mode();
  rtl::ClrScr();
  SetVideoMode3();
  palette::SetBrightness(63);
  content::endit1();
  rtl::Halt(0);
}

}  // namespace

void InitialiseModules() {
  console::InitFastQVX();
  console::InitKeyInput();
  console::InitSavedWindows();
  saver::InitScrnsavr();
  console::InitAsmMisc();
  content::InitNZPDNFO();
  content::InitPSGNFO();
  content::InitRazorCD();
  content::InitRISCNFO();
  content::InitROR96();
  content::InitTDU();
  content::InitNFOS();
  content::InitDisclaim();
}

void VELMAR1() {
  StartUp();
  MainMenu();
  ShutDown();
}

void RunVelmar1(pc::Machine& m, std::vector<std::string> args, const rtl::RuntimeConfig& runtime) {
  rtl::start_program(m, std::move(args), runtime);
  InitialiseModules();
  VELMAR1();
}

}  // namespace shell
