#pragma once
// The issue read out of the program for the archive (--export): the
// program's own modules run on a fresh virtual PC in virtual time, without
// its menus, music or fades. Every item is spooled by its item procedure
// through the run-time into the DOS drive, shown by the reader (which an
// Esc closes at once), read back from the spool file by the reader's loader
// and drawn line after line by the reader's own Display and colour-code
// writer, so each row is exactly what the reader puts on the screen, its
// colours carried from line to line as when paging from the top.

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/picture/text_frame.h"
#include "host/base/text/text_rows.h"

namespace host {

struct IssueItem {
  std::string name;     // content/item_names.h: "razorcd"
  std::string title;    // "RAZORCD.NFO"
  std::string author;   // "Razor"
  std::string section;  // the section menu listing it ("Group NFO's"); empty: the main menu
  TextRows rows;        // one per line of the item, in the reader's colours
};

struct CapturedIssue {
  std::vector<IssueItem> items;  // in the order the menus list them
  TextFrame title_page;          // behind the menus, with its captions, in the magazine's font
  TextFrame end_page;            // as the program leaves it at its end, in the VGA's own font
  std::vector<uint8_t> font;     // the magazine's font as loaded: 256 glyphs of 16 bytes
};

// Reads the whole issue. Returns 0, or with `error` set the status of a run
// that could not be finished: the program's exit code if it ended (10 for
// a spool file it could not write), 128 + the signal for a host stop, 74
// when the DOS drive cannot be made.
int capture_issue(CapturedIssue& issue, std::string& error);

}  // namespace host
