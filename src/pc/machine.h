#pragma once
// The virtual PC: every device, the BIOS and DOS services and the mouse
// driver, wired together, and the two things that make time pass: service()
// delivers due hardware interrupts, idle() hands control to the scheduler
// when the program waits.
//
// One thread runs everything. Hardware interrupts are taken only at service
// points (a port access, a BIOS or DOS call, a console call, a wait) and only
// while the interrupt flag is set; a handler runs with it clear.

#include <cstdint>
#include <memory>
#include <string>

#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/port_bus.h"

namespace pc {

// The devices behind the bus: a file that uses one includes its header.
class Dos;
class KeyboardController;
class Mouse;
class MouseDriver;
class Opl2;
class Pic;
class Pit;
class Speaker;
class Vga;

enum class IdleReason {
  kInput,  // a keyboard or mouse poll found nothing
  kDelay,  // a timed wait
};

// What the machine needs from the world outside: input and display at
// service points, and a way to wait in real time.
class HostLink {
 public:
  virtual ~HostLink() = default;
  // Every service point; keep it cheap.
  virtual void on_service(class Machine&) {}
  // The program waits; the host may feed input now (or end the run).
  virtual void on_idle(class Machine&, IdleReason) {}
  // The clock time the host next has something to do, or Clock::kNever.
  virtual uint64_t next_event(const class Machine&) const { return Clock::kNever; }
  // Real time only: block until the clock reaches `t` or host input arrives.
  virtual void wait_until(class Machine&, uint64_t t, IdleReason reason);
};

struct MachineConfig {
  TimeMode time = TimeMode::kVirtual;
  int start_mode = 3;  // the video mode the machine boots into (3 or 7)
  bool mouse = true;   // a mouse driver is loaded
  // Time of day at power-on in virtual time, in seconds after midnight.
  uint32_t virtual_start_seconds = 12 * 3600;
};

// The end of the program: DOS function 4Ch unwinds to the host with it.
struct ProgramEnded {
  int exit_code;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  void set_host(HostLink* host) { host_ = host; }
  HostLink* host() const { return host_; }

  // Port I/O from the program: a service point, and a bus cycle of time.
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);
  // A software interrupt from the program (INT n).
  void int86(uint8_t n, Registers& regs);

  // Delivers every due hardware interrupt while the interrupt flag is set.
  void service();
  // The program waits: in virtual time the clock jumps to the next event (or
  // `deadline`), in real time the host sleeps until then. Never spins.
  void idle(IdleReason reason, uint64_t deadline = Clock::kNever);
  // The next time something happens without the program doing anything.
  uint64_t next_event() const;
  // Real time, for a host that wakes late on purpose: the clock stops at
  // each event not yet delivered (Clock::hold_at_events), so that timer
  // ticks slept through still come one by one, each at its own time.
  void hold_clock_at_events() {
    clock.hold_at_events([this] { return next_event(); });
  }

  // Time of day in hundredths of a second since midnight.
  uint32_t time_of_day_centiseconds() const;

  // What every part of the machine stands on.
  Memory memory;
  Clock clock;
  Cpu cpu;
  PortBus ports;

 private:
  // The devices, made after the four above and gone before them, in one
  // block of their own (machine.cpp), so that this header needs none of
  // their headers and a change to one rebuilds only what uses it.
  struct Devices;
  std::unique_ptr<Devices> devices_;

 public:
  Pic& pic;
  Pit& pit;
  KeyboardController& keyboard;
  Mouse& mouse;
  Vga& vga;
  Speaker& speaker;
  Opl2& opl2;
  MouseDriver& mouse_driver;
  Dos& dos;

 private:
  void dispatch_irq(int irq);
  void power_on();

  MachineConfig config_;
  HostLink* host_ = nullptr;
  bool in_service_ = false;
};

}  // namespace pc
