#include "host/program/web/web_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "common/spool_file.h"
#include "content/item_names.h"
#include "content/item_texts.h"
#include "host/pc/input/menu_view.h"

namespace host {
namespace {

// The path to each item from the main menu, in catalogue order. The sheets'
// menu has no selection keys and two picks to a row: Down steps a row,
// Right to the second pick of the row.
struct ItemPath {
  std::string_view procedure;
  std::string_view keys;
};
constexpr std::array<ItemPath, 22> kPaths{{
    {"Op_One", "A"},
    {"Op_Two", "B"},
    {"Op_Five", "C"},
    {"Op_Four", "E"},
    {"Disclaimer", "G"},
    {"Op_three", "D 1"},
    {"Op_Six", "D 2"},
    {"HTMLADV", "D 3"},
    {"Acidic", "F <Enter>"},
    {"Dynamix", "F <Right> <Enter>"},
    {"Empire", "F <Down> <Enter>"},
    {"Fate96", "F <Down> <Right> <Enter>"},
    {"FBI", "F <Down> <Down> <Enter>"},
    {"HYBRID", "F <Down> <Down> <Right> <Enter>"},
    {"DORVA", "F <Down> <Down> <Down> <Enter>"},
    {"Motiv8", "F <Down> <Down> <Down> <Right> <Enter>"},
    {"NZPD", "F <Down> <Down> <Down> <Down> <Enter>"},
    {"PRESTIGE", "F <Down> <Down> <Down> <Down> <Right> <Enter>"},
    {"Razor", "F <Down> <Down> <Down> <Down> <Down> <Enter>"},
    {"RISC", "F <Down> <Down> <Down> <Down> <Down> <Right> <Enter>"},
    {"ROR", "F <Down> <Down> <Down> <Down> <Down> <Down> <Enter>"},
    {"TDUJAM", "F <Down> <Down> <Down> <Down> <Down> <Down> <Right> <Enter>"},
}};

// The paths with the items' names (content::item_names, the one table of
// them, which the exported archive uses too).
const std::array<WebItem, 22>& items() {
  static const std::array<WebItem, 22> table = [] {
    std::array<WebItem, 22> t{};
    for (size_t i = 0; i < kPaths.size(); ++i) {
      const content::ItemName* named = content::find_item_name(kPaths[i].procedure);
      t[i] = {named ? named->name : std::string_view(), kPaths[i].procedure, kPaths[i].keys};
    }
    return t;
  }();
  return table;
}

// The reader's status line: light cyan on red from the first column.
constexpr uint8_t kStatusAttr = 0x4B;
constexpr std::string_view kStatusStart = " Use ";

// The spool file of an item: each line with CR LF.
bool spool_is(std::string_view spool, const content::ItemText& item) {
  size_t at = 0;
  for (std::string_view line : item.lines) {
    if (spool.substr(at, line.size()) != line || spool.substr(at + line.size(), 2) != "\r\n")
      return false;
    at += line.size() + 2;
  }
  return at == spool.size();
}

}  // namespace

std::span<const WebItem> web_items() { return items(); }

const WebItem* find_web_item(std::string_view name) {
  for (const WebItem& item : items()) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// The paths use only two kinds of the key script's words, a character and
// a named key, one a word (the script's own parser would bring its number
// and stream reading into the web build for nothing).
std::vector<KeyStroke> item_keys(const WebItem& item) {
  std::vector<KeyStroke> keys;
  std::string_view rest = item.keys;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (word.size() > 2 && word.front() == '<' && word.back() == '>') {
      if (const std::optional<NamedKey> k = named_key(word.substr(1, word.size() - 2)))
        keys.push_back(stroke(k->scan, k->extended));
    } else if (word.size() == 1) {
      if (const std::optional<KeyOnUs> k = key_for_char(char32_t(word[0])))
        keys.push_back(stroke(k->scan, false, k->shift ? held::kShift : 0));
    }
  }
  return keys;
}

const WebItem* item_of_spool(std::string_view spool) {
  for (const WebItem& item : items()) {
    const content::ItemText* text = content::find_item_text(item.procedure);
    if (text && spool_is(spool, *text)) return &item;
  }
  return nullptr;
}

const WebItem* item_in_spool_file() {
  const int fd = ::open(common::kSpoolFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::string bytes;
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) bytes.append(block, size_t(n));
  ::close(fd);
  return item_of_spool(bytes);
}

bool main_menu_on_page(const TextFrame& frame) {
  constexpr int kMainPicks = 7;
  const std::optional<PickMenu> menu = find_pick_menu(frame);
  return menu && menu->first_column == menu->last_column &&
         menu->bottom - menu->top + 1 == kMainPicks;
}

bool reader_on_page(const TextFrame& frame) {
  const int row = frame.rows - 1;
  if (row < 0 || frame.cols < int(kStatusStart.size())) return false;
  for (int c = 0; c < int(kStatusStart.size()); ++c) {
    if (frame.attr(c, row) != kStatusAttr || frame.ch(c, row) != uint8_t(kStatusStart[size_t(c)]))
      return false;
  }
  return true;
}

}  // namespace host
