#include "pc/port_bus.h"

namespace pc {

void PortBus::map(uint16_t port, Reader reader, Writer writer) {
  ports_[port] = Port{std::move(reader), std::move(writer)};
}

void PortBus::unmap(uint16_t port) { ports_.erase(port); }

uint8_t PortBus::in(uint16_t port) const {
  auto it = ports_.find(port);
  uint8_t v = (it != ports_.end() && it->second.reader) ? it->second.reader() : 0xFF;
  if (observer_) observer_(port, v, false);
  return v;
}

void PortBus::out(uint16_t port, uint8_t value) const {
  if (observer_) observer_(port, value, true);
  auto it = ports_.find(port);
  if (it != ports_.end() && it->second.writer) it->second.writer(value);
}

}  // namespace pc
