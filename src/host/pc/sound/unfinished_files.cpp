#include "host/pc/sound/unfinished_files.h"

#include <array>
#include <csignal>

namespace host::unfinished {

namespace {
// Written only outside signal handlers; an entry is complete before its
// slot points to it.
std::array<Entry* volatile, kMaxFiles> g_entries{};
}  // namespace

bool enter(Entry* entry) {
  for (auto& slot : g_entries) {
    if (slot == nullptr) {
      slot = entry;
      return true;
    }
  }
  return false;
}

void leave(Entry* entry) {
  for (auto& slot : g_entries) {
    if (slot == entry) slot = nullptr;
  }
}

void finish_all() {
  for (Entry* const e : g_entries) {
    if (e != nullptr && e->finish != nullptr && e->fd >= 0) e->finish(*e);
  }
}

}  // namespace host::unfinished
