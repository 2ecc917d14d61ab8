#pragma once
// The issue's items as the web page's addresses name them: `#razorcd` is
// the RAZORCD.NFO sheet, `#introduction` the introduction. A sheet is named
// by its file name in lower case without the extension (only letters,
// digits and "-" kept), an article by a short name of its own. Each name
// comes with the keys that open its item from the main menu through the
// program's own menus (key script text: a letter, a section's digit, the
// cursor keys of the sheets' menu), and the item open in the reader is
// known by its spool file.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/picture/text_frame.h"
#include "host/pc/input/pc_keys.h"

namespace host {

struct WebItem {
  std::string_view name;       // in the address, after "#"
  std::string_view procedure;  // the item's procedure, as content::item_texts() names it
  std::string_view keys;       // from the main menu to the item, in the key script language
};

std::span<const WebItem> web_items();

// The item a name stands for (exactly as written), or nullptr.
const WebItem* find_web_item(std::string_view name);

// The key strokes of an item's path, in order.
std::vector<KeyStroke> item_keys(const WebItem& item);

// The item whose spool file holds these bytes, or nullptr.
const WebItem* item_of_spool(std::string_view spool);
// The item in the spool file of the current folder (the machine's drive),
// or nullptr.
const WebItem* item_in_spool_file();

// Whether the page shows the main menu, where every item's path starts: a
// menu of its seven picks in one column.
bool main_menu_on_page(const TextFrame& frame);

// Whether the page shows the reader: its status line on the last row.
bool reader_on_page(const TextFrame& frame);

}  // namespace host
