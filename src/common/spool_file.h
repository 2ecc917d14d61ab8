#pragma once
// Facts the magazine's modules share below the shell: the spool file every
// item is written to (content) and the reader reads back (reader).

namespace common {

// In the current directory; no drive or path is ever put in front of it.
inline constexpr const char* kSpoolFileName = "DV-MAG.TMP";

}  // namespace common
