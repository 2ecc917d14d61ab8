#include "pc/machine.h"

#include <ctime>
#include <thread>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/keyboard_controller.h"
#include "pc/mouse.h"
#include "pc/mouse_driver.h"
#include "pc/opl2.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/speaker.h"
#include "pc/vga.h"

namespace pc {

struct Machine::Devices {
  Pic pic;
  Pit pit;
  KeyboardController keyboard;
  Mouse mouse;
  Vga vga;
  Speaker speaker;
  Opl2 opl2;
  MouseDriver mouse_driver;
  Dos dos;
};

void HostLink::wait_until(Machine& m, uint64_t t, IdleReason /*reason*/) {
  const uint64_t now = m.clock.now();
  if (t > now) std::this_thread::sleep_until(m.clock.host_time_of(t));
}

Machine::Machine(const MachineConfig& config)
    : clock(config.time),
      cpu(memory),
      devices_(std::make_unique<Devices>()),
      pic(devices_->pic),
      pit(devices_->pit),
      keyboard(devices_->keyboard),
      mouse(devices_->mouse),
      vga(devices_->vga),
      speaker(devices_->speaker),
      opl2(devices_->opl2),
      mouse_driver(devices_->mouse_driver),
      dos(devices_->dos),
      config_(config) {
  power_on();
}

Machine::~Machine() = default;

void Machine::power_on() {
  pic.attach(ports);
  pit.attach(ports, clock);
  keyboard.attach(ports);
  vga.attach(ports, clock, memory);
  speaker.attach(ports, pit);
  opl2.attach(ports, clock);
  install_bios(*this);
  dos.install(*this);
  if (config_.mouse) mouse_driver.install(*this);
}

uint8_t Machine::in(uint16_t port) {
  clock.charge_port_access();
  service();
  return ports.in(port);
}

void Machine::out(uint16_t port, uint8_t value) {
  clock.charge_port_access();
  service();
  ports.out(port, value);
}

void Machine::int86(uint8_t n, Registers& regs) {
  service();
  cpu.interrupt(n, regs);
}

void Machine::service() {
  clock.service_point();
  if (in_service_) return;
  in_service_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{in_service_};
  if (host_) host_->on_service(*this);
  const uint64_t now = clock.now();
  opl2.advance_to(now);
  // One IRQ0 per elapsed period, each dispatched before the next is raised,
  // so that a late service point still delivers every tick in order.
  while (true) {
    if (pit.next_irq0() <= now && !(pic.in_service() & 1)) {
      if (!cpu.interrupts_enabled()) break;
      pit.take_irq0(now);
      pic.raise(0);
    }
    if (keyboard.update(now)) pic.raise(1);
    auto irq = cpu.interrupts_enabled() ? pic.pending() : std::nullopt;
    if (!irq) break;
    dispatch_irq(*irq);
  }
  // The mouse's events reach the driver's event handler as its interrupt
  // would: with interrupts on, after the IRQs due.
  if (cpu.interrupts_enabled() && mouse_driver.event_due()) {
    in_service_ = false;  // the handler's own calls are service points
    mouse_driver.deliver_events();
    in_service_ = true;
  }
}

void Machine::dispatch_irq(int irq) {
  pic.acknowledge(irq);
  Registers regs;
  in_service_ = false;  // the handler's own port accesses are service points
  cpu.interrupt(uint8_t(Pic::kVectorBase + irq), regs);
  in_service_ = true;
}

uint64_t Machine::next_event() const {
  uint64_t next = std::min(pit.next_irq0(), keyboard.next_due());
  if (host_) next = std::min(next, host_->next_event(*this));
  return next;
}

void Machine::idle(IdleReason reason, uint64_t deadline) {
  const uint64_t mouse_changes = mouse.changes();
  clock.sync();  // a wait starts from the host's time, not the port accesses' estimate
  if (host_) host_->on_idle(*this, reason);
  const uint64_t now = clock.now();
  if (mouse.changes() != mouse_changes) {
    // The host moved the mouse or pressed a button just now: the program
    // polls before time moves on, or a short click would be over (its
    // release due) before the driver is asked about the buttons.
    if (clock.mode() == TimeMode::kVirtual) clock.advance_to(now + 1);
    service();
    return;
  }
  uint64_t until = std::min(deadline, next_event());
  if (clock.mode() == TimeMode::kVirtual) {
    // Time always moves forward, at least by one tick.
    clock.advance_to(std::max(until, now + 1));
  } else if (until > now) {
    if (host_)
      host_->wait_until(*this, until, reason);
    else
      HostLink().wait_until(*this, until, reason);
    clock.sync();
  }
  service();
}

uint32_t Machine::time_of_day_centiseconds() const {
  constexpr uint64_t kDay = 8640000;
  if (clock.mode() == TimeMode::kReal) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    return uint32_t((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 100 + ts.tv_nsec / 10000000);
  }
  const uint64_t elapsed_cs = clock.now() * 100 / Clock::kTicksPerSecond;
  return uint32_t((uint64_t(config_.virtual_start_seconds) * 100 + elapsed_cs) % kDay);
}

}  // namespace pc
