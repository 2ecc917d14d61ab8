#pragma once
// The spool protocol every item procedure follows: create or truncate the
// spool file, write the item's lines each with CR LF, close it, and hand
// over to the reader. No step checks for file errors; a file that could not
// be written is reported by the reader, which then finds no spool file.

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
void SpoolItem(rtl::Text& t, std::string_view procedure);

}  // namespace content
