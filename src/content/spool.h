#pragma once
// The spool protocol every item procedure follows: create or truncate the
// spool file, write the item's lines each with CR LF, close it, and hand
// over to the reader. The create, every write and the close are checked: a
// spool file that cannot be made or written whole ends the program the way
// a missing one does (the reader's error screen, exit code 10), with the
// part written removed, so no partial or stale text is ever shown.

#include <string_view>

#include "common/spool_file.h"
#include "rtl/textfile.h"

namespace content {

// The spool file every item is written to; the reader looks it up by the
// same name in the current directory.
using common::kSpoolFileName;

// A content module's own handle on the spool file, bound by its start-up step.
struct SpoolHandle {
  rtl::Text T;
};

// Steps 2 to 5 of the protocol for the item spooled by `procedure`, through
// the already bound file variable `t`.
void spool_item(rtl::Text& t, std::string_view procedure);

}  // namespace content
