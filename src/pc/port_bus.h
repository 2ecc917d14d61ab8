#pragma once
// The I/O port space: devices register read and write handlers for the
// ports they decode, and can give them back (unmap). An undecoded port reads
// FFh and ignores writes, as an empty ISA bus does.

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace pc {

class PortBus {
 public:
  using Reader = std::function<uint8_t()>;
  using Writer = std::function<void(uint8_t)>;

  // Maps a port (a port mapped again gets the new handlers).
  void map(uint16_t port, Reader reader, Writer writer);
  // The port is undecoded again.
  void unmap(uint16_t port);
  bool mapped(uint16_t port) const { return ports_.count(port) != 0; }
  uint8_t in(uint16_t port) const;
  void out(uint16_t port, uint8_t value) const;

  // Every access is seen by the observer (tests record port traffic with it).
  using Observer = std::function<void(uint16_t port, uint8_t value, bool is_write)>;
  void set_observer(Observer o) { observer_ = std::move(o); }

 private:
  struct Port {
    Reader reader;
    Writer writer;
  };
  std::unordered_map<uint16_t, Port> ports_;
  Observer observer_;
};

}  // namespace pc
