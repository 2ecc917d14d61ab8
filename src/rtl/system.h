#pragma once
// The run-time the program is written against (the parts that are not
// files, heap or console): the machine it runs on, ports, interrupts and
// vectors, memory access at seg:off, the exit chain, Halt and RunError, the
// command line and Random.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pc/far_ptr.h"
#include "pc/registers.h"
#include "rtl/pstring.h"

// The machine stays behind the run-time: the program reaches it only
// through the calls below.
namespace pc {
class Machine;
}

namespace rtl {

struct RuntimeConfig {
  uint32_t heap_bytes = 0x70000;  // 448 KiB of conventional memory
};

// Starts a program on a machine: resets every module's state, sets up the
// heap, the standard interrupt handlers and the console. The program's
// own start-up steps follow. A program started before is forgotten, not
// ended: end it first (end_program) so that it gives back what it took.
void start_program(pc::Machine& m, std::vector<std::string> args, const RuntimeConfig& config = {});
// The program is over (after it ended, or to abandon it): the vectors the
// run-time hooked for itself get back what they held, the handlers the
// program installed are given back to the machine (vectors the program left
// pointing at them then find a bare IRET), and the run-time lets go of the
// machine. Call it before the machine goes; calling it again does nothing.
void end_program() noexcept;
// The machine the running program is on. Without one (no program started,
// or after end_program) it throws NoMachine.
pc::Machine& machine();
bool has_machine();
struct NoMachine : std::logic_error {
  NoMachine() : std::logic_error("the run-time has no machine: no program is running on one") {}
};

// --- exit chain ------------------------------------------------------------
using ExitProcedure = void (*)();
// The exit procedure to run at the end; a module that needs one saves the
// current value, installs its own, and reinstates the saved one when called.
extern ExitProcedure ExitProc;
extern int ExitCode;
// Runs the exit chain (last installed first) and ends the program.
[[noreturn]] void Halt(int code = 0);
// Ends the program with a run-time error: the exit chain runs, then
// "Runtime error N." is written to the console.
[[noreturn]] void RunError(int code);

// --- ports, interrupts, vectors -----------------------------------------------
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void Intr(uint8_t n, pc::Registers& regs);
void MsDos(pc::Registers& regs);
// Through DOS functions 35h and 25h.
pc::FarPtr GetIntVec(uint8_t n);
void SetIntVec(uint8_t n, pc::FarPtr handler);
// An interrupt handler or far routine of the program, at a far address. It
// gets the interrupted code's registers and returns results in them, and
// lives until remove_handler or the end of the program (end_program).
using Handler = std::function<void(pc::Registers&)>;
pc::FarPtr install_handler(std::string name, Handler handler);
void remove_handler(pc::FarPtr at);
// One of the run-time's own hooks (Ctrl-Break 23h, the console's 1Bh), kept
// by the part of the run-time that made it: while it lives, vector n points
// at its handler (set through DOS, as the program would); when it goes, the
// vector gets back what it held before and the handler is given back to the
// machine. Move-only. end_program lets go of every one; start_program over
// a program not ended forgets them (forget) with the machine.
class [[nodiscard]] RuntimeHook {
 public:
  RuntimeHook() = default;
  // Hooks vector n on the running program's machine.
  RuntimeHook(uint8_t n, std::string name, Handler handler);
  RuntimeHook(RuntimeHook&& other) noexcept;
  RuntimeHook& operator=(RuntimeHook&& other) noexcept;
  RuntimeHook(const RuntimeHook&) = delete;
  RuntimeHook& operator=(const RuntimeHook&) = delete;
  ~RuntimeHook() { give_back(); }
  // Lets go without touching the machine, which may be gone.
  void forget() noexcept { machine_ = nullptr; }

 private:
  void give_back() noexcept;

  pc::Machine* machine_ = nullptr;
  uint8_t vector_ = 0;
  pc::FarPtr previous_;  // what the vector held before
  pc::FarPtr handler_;   // where the hook's handler lives
};
// Passes control to a saved vector with the interrupted code's registers.
void chain_to(pc::FarPtr old, pc::Registers& regs);
void disable_interrupts();
void enable_interrupts();

// --- console and DOS calls in progress ----------------------------------------
// A hardware interrupt is taken at any service point, and inside one console
// or DOS call those can fall between reading the cursor and writing at it,
// or between the parts of one output. The run-time therefore counts the
// console and DOS calls in progress; an interrupt handler that draws through
// the console or calls DOS looks at in_platform_call() and puts its work off
// while it is true (to a later tick, or with after_platform_call).
bool in_platform_call();
using DeferredWork = void (*)();
// Runs `work` once when the outermost console or DOS call in progress
// returns, with interrupts disabled as in the handler that asked for it.
// Asking again for work already waiting does not run it twice. Outside a
// call the work waits for the end of the next one, so ask only inside one.
void after_platform_call(DeferredWork work);
// Runs `body` as one console or DOS call and returns what it returns. The
// run-time's own console services and MsDos run this way; a module may run
// a sequence of screen accesses that must not be cut into the same way.
// When the outermost call returns normally, the work asked for during it
// runs (and may end the program); when the call is left by an exception
// (the program's end unwinding), the waiting work is left alone.
template <class Body>
decltype(auto) as_platform_call(Body&& body);

namespace detail {
void enter_platform_call();
// Leaves one call level; true when it was the outermost and work waits.
bool leave_platform_call() noexcept;
void run_deferred_work();
// Leaves the level on an exception; never throws.
struct PlatformCallLevel {
  bool left = false;
  PlatformCallLevel() { enter_platform_call(); }
  ~PlatformCallLevel() {
    if (!left) leave_platform_call();
  }
  PlatformCallLevel(const PlatformCallLevel&) = delete;
  PlatformCallLevel& operator=(const PlatformCallLevel&) = delete;
  void leave() {
    left = true;
    if (leave_platform_call()) run_deferred_work();
  }
};
}  // namespace detail

template <class Body>
decltype(auto) as_platform_call(Body&& body) {
  detail::PlatformCallLevel level;
  if constexpr (std::is_void_v<decltype(body())>) {
    body();
    level.leave();
  } else {
    auto result = body();
    level.leave();
    return result;
  }
}

// --- memory at seg:off ----------------------------------------------------------
uint8_t Mem(uint16_t seg, uint16_t off);
void SetMem(uint16_t seg, uint16_t off, uint8_t v);
uint16_t MemW(uint16_t seg, uint16_t off);
void SetMemW(uint16_t seg, uint16_t off, uint16_t v);
// Block copy between real-mode addresses, as the Move of a far pointer pair.
void Move(pc::FarPtr from, pc::FarPtr to, uint32_t count);
// Block copy between real-mode memory and a variable of the program's own.
void Move(pc::FarPtr from, void* to, uint32_t count);
void Move(const void* from, pc::FarPtr to, uint32_t count);
// The real-mode address of a variable that lives in conventional memory (a
// heap block), and back: Addr(Ptr(seg, off)) is seg:off normalised to an
// offset below 16.
pc::FarPtr Addr(const void* p);
void* Ptr(uint16_t seg, uint16_t off);
// The real-mode address of a stored data block of the program. Blocks are
// placed in conventional memory when the program first asks for them.
pc::FarPtr stored_block(const uint8_t* data, size_t size);

// A scratch area in conventional memory through which the run-time passes
// names and data to DOS.
constexpr pc::FarPtr kTransfer{0x0000, 0x0070};
constexpr uint16_t kTransferBytes = 0x900;
// Writes to DOS handle 1 (the console).
void write_standard_output(std::string_view text);

// --- command line, random numbers --------------------------------------------
int ParamCount();
String ParamStr(int i);
extern uint32_t RandSeed;
// 0 <= Random(n) < n for n > 0, from the run-time's linear congruential
// generator (seed * 134775813 + 1, modulo 2^32).
uint16_t Random(uint16_t n);

}  // namespace rtl
