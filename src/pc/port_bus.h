#pragma once
// The I/O port space: a device maps the ports it decodes and keeps the
// mappings it is given; a port is decoded for as long as its mapping lives.
// An undecoded port reads FFh and ignores writes, as an empty ISA bus does.

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace pc {

class PortBus;

// One port decoded by its owner's handlers. When the mapping goes, the port
// is undecoded again, unless it has been mapped anew since: the newer
// mapping owns it then. Move-only; the bus must outlive it.
class [[nodiscard]] PortMapping {
 public:
  PortMapping() = default;
  PortMapping(PortMapping&& other) noexcept;
  PortMapping& operator=(PortMapping&& other) noexcept;
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;
  ~PortMapping() { release(); }

 private:
  friend class PortBus;
  PortMapping(PortBus* bus, uint16_t port, uint64_t id) : bus_(bus), port_(port), id_(id) {}
  void release() noexcept;

  PortBus* bus_ = nullptr;
  uint16_t port_ = 0;
  uint64_t id_ = 0;
};

class PortBus {
 public:
  using Reader = std::function<uint8_t()>;
  using Writer = std::function<void(uint8_t)>;

  PortBus() = default;
  PortBus(const PortBus&) = delete;  // mappings point at their bus
  PortBus& operator=(const PortBus&) = delete;

  // Maps a port (a port mapped again gets the new handlers) for as long as
  // the returned mapping lives.
  PortMapping map(uint16_t port, Reader reader, Writer writer);
  bool mapped(uint16_t port) const { return ports_.count(port) != 0; }
  uint8_t in(uint16_t port) const;
  void out(uint16_t port, uint8_t value) const;

  // Every access is seen by the observer (tests record port traffic with it).
  using Observer = std::function<void(uint16_t port, uint8_t value, bool is_write)>;
  void set_observer(Observer o) { observer_ = std::move(o); }

 private:
  friend class PortMapping;
  // The port is undecoded again if mapping `id` still holds it.
  void unmap(uint16_t port, uint64_t id) noexcept;

  struct Port {
    Reader reader;
    Writer writer;
    uint64_t id;  // which mapping holds the port
  };
  std::unordered_map<uint16_t, Port> ports_;
  uint64_t next_id_ = 1;
  Observer observer_;
};

}  // namespace pc
