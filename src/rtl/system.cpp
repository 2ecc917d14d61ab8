#include "rtl/system.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "rtl/crt.h"
#include "rtl/heap.h"
#include "rtl/module_state.h"

namespace rtl {

namespace {

// Stored data blocks go above the interrupt table, BIOS data and PSP, in
// paragraphs from 0100:0000 up to where the heap starts.
constexpr uint32_t kBlocksStart = 0x1000;
constexpr uint32_t kBlocksEnd = Heap::kArenaStart;

struct Runtime {
  pc::Machine* machine = nullptr;
  std::vector<std::string> args;
  std::vector<pc::FarPtr> handlers;  // installed by the program, not yet removed
  std::map<const uint8_t*, pc::FarPtr> blocks;
  uint32_t next_block = kBlocksStart;
  // The run-time's own hooks, in the order they were made.
  RuntimeHook break_hook;    // int 23h
  RuntimeHook console_hook;  // int 1Bh (Crt)

  Runtime() = default;
  Runtime(Runtime&&) = default;
  Runtime& operator=(Runtime&&) = default;
  // At the process's exit a program never ended may have lost its machine
  // already: the hooks are let go of, not given back.
  ~Runtime() {
    break_hook.forget();
    console_hook.forget();
  }
};
Runtime runtime;

// Console and DOS calls in progress, and the work interrupt handlers left
// for the moment the outermost one returns.
struct PlatformCalls {
  int depth = 0;
  std::vector<DeferredWork> after;
};
PlatformCalls calls;

std::vector<std::function<void()>>& resets() {
  static std::vector<std::function<void()>> all;
  return all;
}

RuntimeHook break_handler() {
  // Ctrl-Break reaching int 23h ends the program with exit code 255 through
  // the exit chain.
  return RuntimeHook(0x23, "run-time int 23h", [](pc::Registers&) { Halt(255); });
}

}  // namespace

void write_standard_output(std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const size_t n = std::min(text.size() - done, size_t(kTransferBytes));
    machine().memory.copy_in(kTransfer.linear(),
                             std::span(reinterpret_cast<const uint8_t*>(text.data() + done), n));
    pc::Registers r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = uint16_t(n);
    r.ds = kTransfer.seg;
    r.dx = kTransfer.off;
    MsDos(r);
    done += n;
  }
}

ExitProcedure ExitProc = nullptr;
int ExitCode = 0;
uint32_t RandSeed = 0;

void register_state_reset(std::function<void()> reset) { resets().push_back(std::move(reset)); }

void reset_all_module_state() {
  for (auto& r : resets()) r();
}

void start_program(pc::Machine& m, std::vector<std::string> args, const RuntimeConfig& config) {
  // A program not ended is forgotten with its machine, hooks and all.
  runtime.break_hook.forget();
  runtime.console_hook.forget();
  runtime = Runtime{};
  runtime.machine = &m;
  runtime.args = std::move(args);
  ExitProc = nullptr;
  ExitCode = 0;
  RandSeed = 0;
  calls = PlatformCalls{};
  reset_all_module_state();
  heap().reset(m, config.heap_bytes);
  runtime.break_hook = break_handler();
  runtime.console_hook = crt_startup();
}

RuntimeHook::RuntimeHook(uint8_t n, std::string name, Handler handler)
    : machine_(&machine()), vector_(n), previous_(machine_->cpu.vector(n)) {
  handler_ = machine_->cpu.register_handler(std::move(name), std::move(handler));
  SetIntVec(n, handler_);
}

RuntimeHook::RuntimeHook(RuntimeHook&& other) noexcept
    : machine_(std::exchange(other.machine_, nullptr)),
      vector_(other.vector_),
      previous_(other.previous_),
      handler_(other.handler_) {}

RuntimeHook& RuntimeHook::operator=(RuntimeHook&& other) noexcept {
  if (this != &other) {
    give_back();
    machine_ = std::exchange(other.machine_, nullptr);
    vector_ = other.vector_;
    previous_ = other.previous_;
    handler_ = other.handler_;
  }
  return *this;
}

void RuntimeHook::give_back() noexcept {
  if (machine_ == nullptr) return;
  pc::Machine* m = std::exchange(machine_, nullptr);
  m->cpu.set_vector(vector_, previous_);
  m->cpu.unregister_handler(handler_);
}

void end_program() noexcept {
  if (runtime.machine == nullptr) return;
  pc::Cpu& cpu = runtime.machine->cpu;
  // The run-time's hooks go last made first, so a vector hooked twice gets
  // back what it held before the first.
  runtime.console_hook = RuntimeHook();
  runtime.break_hook = RuntimeHook();
  for (pc::FarPtr at : runtime.handlers) cpu.unregister_handler(at);
  runtime = Runtime{};
  calls = PlatformCalls{};
}

pc::Machine& machine() {
  if (runtime.machine == nullptr) throw NoMachine();
  return *runtime.machine;
}

bool has_machine() { return runtime.machine != nullptr; }

[[noreturn]] static void terminate(int code, bool error) {
  ExitCode = code;
  while (ExitProc != nullptr) {
    ExitProcedure p = ExitProc;
    ExitProc = nullptr;
    p();
  }
  if (error) {
    const std::string text = "Runtime error " + std::to_string(code) + ".\r\n";
    write_standard_output(text);
  }
  pc::Registers r;
  r.ax = uint16_t(0x4C00 | (ExitCode & 0xFF));
  MsDos(r);
  throw pc::ProgramEnded{ExitCode & 0xFF};  // DOS does not return from 4Ch
}

void Halt(int code) { terminate(code, false); }
void RunError(int code) { terminate(code, true); }

uint8_t port_in(uint16_t port) { return machine().in(port); }
void port_out(uint16_t port, uint8_t value) { machine().out(port, value); }
void Intr(uint8_t n, pc::Registers& regs) { machine().int86(n, regs); }
void MsDos(pc::Registers& regs) {
  as_platform_call([&] { Intr(0x21, regs); });
}

pc::FarPtr GetIntVec(uint8_t n) {
  pc::Registers r;
  r.ax = uint16_t(0x3500 | n);
  MsDos(r);
  return {r.bx, r.es};
}

void SetIntVec(uint8_t n, pc::FarPtr handler) {
  pc::Registers r;
  r.ax = uint16_t(0x2500 | n);
  r.ds = handler.seg;
  r.dx = handler.off;
  MsDos(r);
}

pc::FarPtr install_handler(std::string name, Handler handler) {
  const pc::FarPtr at = machine().cpu.register_handler(std::move(name), std::move(handler));
  runtime.handlers.push_back(at);
  return at;
}

void remove_handler(pc::FarPtr at) {
  auto& mine = runtime.handlers;
  const auto it = std::find(mine.begin(), mine.end(), at);
  if (it == mine.end()) return;  // not the program's: the machine's own stay
  mine.erase(it);
  machine().cpu.unregister_handler(at);
}
void chain_to(pc::FarPtr old, pc::Registers& regs) { machine().cpu.call_far(old, regs); }
void disable_interrupts() { machine().cpu.cli(); }
void enable_interrupts() {
  machine().cpu.sti();
  machine().service();
}

bool in_platform_call() { return calls.depth > 0; }

void after_platform_call(DeferredWork work) {
  auto& after = calls.after;
  if (std::find(after.begin(), after.end(), work) == after.end()) after.push_back(work);
}

namespace detail {

void enter_platform_call() { ++calls.depth; }

bool leave_platform_call() noexcept { return --calls.depth == 0 && !calls.after.empty(); }

void run_deferred_work() {
  pc::Cpu& cpu = machine().cpu;
  const bool enabled = cpu.interrupts_enabled();
  cpu.cli();
  while (!calls.after.empty()) {
    const DeferredWork work = calls.after.front();
    calls.after.erase(calls.after.begin());
    work();
  }
  if (enabled) cpu.sti();  // anything due is taken at the next service point
}

}  // namespace detail

uint8_t Mem(uint16_t seg, uint16_t off) { return machine().memory.read8(pc::FarPtr{off, seg}); }
void SetMem(uint16_t seg, uint16_t off, uint8_t v) {
  machine().memory.write8(pc::FarPtr{off, seg}, v);
}
uint16_t MemW(uint16_t seg, uint16_t off) { return machine().memory.read16(pc::FarPtr{off, seg}); }
void SetMemW(uint16_t seg, uint16_t off, uint16_t v) {
  machine().memory.write16(pc::FarPtr{off, seg}, v);
}

// As the PC's string moves do, each offset wraps within its 64 KB segment:
// a copy that runs past offset FFFFh goes on at offset 0 of the same segment.
void Move(pc::FarPtr from, pc::FarPtr to, uint32_t count) {
  pc::Memory& mem = machine().memory;
  if (uint32_t(from.off) + count <= 0x10000 && uint32_t(to.off) + count <= 0x10000) {
    return mem.move(to.linear(), from.linear(), count);
  }
  // Read everything first, so an overlapping copy moves the bytes as they were.
  std::vector<uint8_t> bytes(count);
  for (uint32_t i = 0; i < count; ++i) bytes[i] = mem.read8(from.plus(uint16_t(i)));
  for (uint32_t i = 0; i < count; ++i) mem.write8(to.plus(uint16_t(i)), bytes[i]);
}

void Move(pc::FarPtr from, void* to, uint32_t count) {
  machine().memory.copy_out(from.linear(), std::span(static_cast<uint8_t*>(to), count));
}

void Move(const void* from, pc::FarPtr to, uint32_t count) {
  machine().memory.copy_in(to.linear(), std::span(static_cast<const uint8_t*>(from), count));
}

pc::FarPtr Addr(const void* p) {
  const uint32_t linear = machine().memory.linear_of(p);
  return {uint16_t(linear & 0xF), uint16_t(linear >> 4)};
}

void* Ptr(uint16_t seg, uint16_t off) {
  return machine().memory.host(pc::FarPtr{off, seg}.linear());
}

pc::FarPtr stored_block(const uint8_t* data, size_t size) {
  auto it = runtime.blocks.find(data);
  if (it != runtime.blocks.end()) return it->second;
  if (runtime.next_block + size > kBlocksEnd) RunError(203);
  const pc::FarPtr at{0, uint16_t(runtime.next_block >> 4)};
  machine().memory.copy_in(runtime.next_block, std::span(data, size));
  runtime.next_block = uint32_t((runtime.next_block + size + 15) & ~15u);
  runtime.blocks[data] = at;
  return at;
}

int ParamCount() { return int(runtime.args.size()); }

String ParamStr(int i) {
  if (i < 1 || i > ParamCount()) return String();
  return String(runtime.args[size_t(i - 1)]);
}

uint16_t Random(uint16_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  return uint16_t((uint64_t(RandSeed) * n) >> 32);
}

}  // namespace rtl
