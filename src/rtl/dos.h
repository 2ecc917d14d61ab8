#pragma once
// The run-time's directory search over DOS: find first (function 4Eh) for a
// name in the current directory, with the record DOS leaves in the disk
// transfer area.

#include <array>
#include <cstdint>
#include <string_view>

namespace rtl {

// File attributes a search may match; AnyFile takes every kind of entry.
constexpr uint16_t ReadOnly = 0x01, Hidden = 0x02, SysFile = 0x04, VolumeID = 0x08,
                   Directory = 0x10, Archive = 0x20, AnyFile = 0x3F;

// The 43-byte search record as DOS fills it (the DTA after function 4Eh):
// attribute at 15h, time 16h, date 18h, size 1Ah, ASCIIZ name 1Eh.
using SearchRec = std::array<uint8_t, 43>;

// Searches the current directory for `name` with `attributes`; on success
// the record DOS left in the transfer area is copied into `found`. False
// (and `found` untouched) when nothing matches.
bool FindFirst(std::string_view name, uint16_t attributes, SearchRec& found);

}  // namespace rtl
