#include "pc/port_bus.h"

#include <utility>

namespace pc {

PortMapping::PortMapping(PortMapping&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), port_(other.port_), id_(other.id_) {}

PortMapping& PortMapping::operator=(PortMapping&& other) noexcept {
  if (this != &other) {
    release();
    bus_ = std::exchange(other.bus_, nullptr);
    port_ = other.port_;
    id_ = other.id_;
  }
  return *this;
}

void PortMapping::release() noexcept {
  if (bus_ != nullptr) std::exchange(bus_, nullptr)->unmap(port_, id_);
}

PortMapping PortBus::map(uint16_t port, Reader reader, Writer writer) {
  const uint64_t id = next_id_++;
  ports_[port] = Port{std::move(reader), std::move(writer), id};
  return PortMapping(this, port, id);
}

void PortBus::unmap(uint16_t port, uint64_t id) noexcept {
  const auto it = ports_.find(port);
  if (it != ports_.end() && it->second.id == id) ports_.erase(it);
}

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
