#pragma once
// Files the person names on the command line for the host to read (a key
// script, a tune): read whole, but never more than a cap, and never a
// directory or a device. Pipes are read too (up to the cap), but a pipe
// or FIFO that gives nothing for kPipeWaitMs is given up on, so one that
// no program writes to cannot hold the start for ever. The open itself
// never waits (O_NONBLOCK).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

inline constexpr int kPipeWaitMs = 5000;

// Reads `path` into `out`: empty on success, else the reason, one line
// ("is a directory", "No such file or directory", "is a device, not a
// file", "larger than 16777216 bytes", "no program wrote to it for 5
// seconds", ...).
std::string read_input_file(const std::string& path, size_t cap, std::vector<uint8_t>& out);

// `text` with every byte that is not printable ASCII written as \xHH (and
// a backslash as \\), for messages that quote outside input.
std::string escaped(std::string_view text);

}  // namespace host
