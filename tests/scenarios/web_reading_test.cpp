// What the web edition reads off the program's page to work it as a hand
// would: the pick menus (a tap walks the highlight to the pick tapped, one
// step a look, then clicks), the item the reader opened (its spool file),
// and the keys that open an item named by the address.

#include <algorithm>
#include <string>

#include "content/item_texts.h"
#include "host/pc/input/menu_view.h"
#include "host/pc/session/frame_capture.h"
#include "host/program/web/announce.h"
#include "host/program/web/web_items.h"
#include "whole_run.h"

namespace {

using testing_support::run_velmar;
using testing_support::TempDir;

std::vector<host::ScriptAction> script(const std::string& text) {
  return host::parse_key_script(text).actions;
}

std::string spool_in(const TempDir& dir) {
  const std::vector<uint8_t> bytes = testing_support::read_bytes(dir.file("DV-MAG.TMP"));
  return std::string(bytes.begin(), bytes.end());
}

// The text of the pick whose pointer cell is `at`, blanks trimmed.
std::string pick_text(const host::TextFrame& f, const host::PickMenu& m, host::Cell at) {
  std::string s;
  for (int c = at.col + 1; c < at.col + m.span; ++c) s += char(f.ch(c, at.row));
  const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

std::string trimmed(std::string_view label) {
  const size_t first = label.find_first_not_of(' '), last = label.find_last_not_of(' ');
  return std::string(label.substr(first, last - first + 1));
}

struct MenuCase {
  const char* name;
  const char* keys;  // from the main menu into this menu
  int picks, per_row, top_row;
};
constexpr MenuCase kMenus[] = {
    {"main menu", "", 7, 1, 14},
    {"Tutorials", "D", 3, 1, 13},
    {"Group NFO's", "F", 14, 2, 13},
};

TEST(WebMenus, TheMenusAreFoundOnThePageWithTheirPicks) {
  for (const MenuCase& mc : kMenus) {
    SCOPED_TRACE(mc.name);
    TempDir dir;
    bool looked = false;
    run_velmar({"--display=none", "--dos-dir=" + dir.path(),
                std::string("--keys=<wait 3> ") + mc.keys + " <wait 1>", "/NOSND"},
               nullptr, [&](const pc::Machine& m) {
                 if (looked) return std::vector<host::ScriptAction>{};
                 looked = true;
                 const host::TextFrame f = host::capture_frame(m);
                 const std::optional<host::PickMenu> menu = host::find_pick_menu(f);
                 EXPECT_TRUE(menu);
                 if (menu) {
                   EXPECT_EQ(menu->highlight.row, mc.top_row);
                   EXPECT_EQ(menu->top, mc.top_row);
                   EXPECT_EQ(menu->bottom,
                             mc.top_row + (mc.picks + mc.per_row - 1) / mc.per_row - 1);
                   EXPECT_EQ(menu->first_column, 0);
                   EXPECT_EQ(menu->last_column, mc.per_row - 1);
                   // Cells beside and beyond the picks are no pick.
                   EXPECT_FALSE(host::pick_at(f, *menu, {menu->left - 1, menu->top}));
                   EXPECT_FALSE(host::pick_at(f, *menu, {menu->right + 1, menu->top}));
                   EXPECT_FALSE(host::pick_at(f, *menu, {40, menu->bottom + 1}));
                   EXPECT_FALSE(host::pick_at(f, *menu, {40, menu->top - 1}));
                 }
                 return script("<Esc> <Esc> <Esc>");
               });
    EXPECT_TRUE(looked);
  }
  // The reader's page has no menu; its status line is seen.
  TempDir dir;
  bool looked = false;
  run_velmar({"--display=none", "--dos-dir=" + dir.path(), "--keys=<wait 3> A <wait 1>", "/NOSND"},
             nullptr, [&](const pc::Machine& m) {
               if (looked) return std::vector<host::ScriptAction>{};
               looked = true;
               const host::TextFrame f = host::capture_frame(m);
               EXPECT_FALSE(host::find_pick_menu(f));
               EXPECT_TRUE(host::reader_on_page(f));
               return script("<Esc> <Esc>");
             });
  EXPECT_TRUE(looked);
}

// Every pick of every menu, tapped while another is highlighted: the walk
// of moves the page makes from what it reads (one move a look, each once
// the last has shown), then the click, opens the pick tapped.
TEST(WebMenus, ATapOnAPickWalksTheHighlightThereAndOpensIt) {
  for (const MenuCase& mc : kMenus) {
    for (int pick = 1; pick <= mc.picks; ++pick) {
      SCOPED_TRACE(std::string(mc.name) + ", pick " + std::to_string(pick));
      TempDir dir;
      // From the last pick for the first, from the first for the others.
      const std::string start = pick == 1 ? " <End>" : "";
      std::optional<host::Cell> target;
      std::string tapped;
      int moves = 0;
      bool clicked = false, checked = false;
      const auto r = run_velmar(
          {"--display=none", "--dos-dir=" + dir.path(),
           std::string("--keys=<wait 3> ") + mc.keys + start + " <wait 1>", "/NOSND"},
          nullptr, [&](const pc::Machine& m) -> std::vector<host::ScriptAction> {
            if (checked) return {};
            const host::TextFrame f = host::capture_frame(m);
            if (clicked) {
              checked = true;
              if (tapped.ends_with("Tutorials") || tapped.ends_with("Group NFO's")) {
                // A section menu, opened at its first pick.
                const std::optional<host::PickMenu> section = host::find_pick_menu(f);
                EXPECT_TRUE(section && section->highlight.row == 13 && section->top == 13);
                EXPECT_TRUE(spool_in(dir).empty());
                return script("<Esc> <Esc> <Esc>");
              }
              const host::WebItem* item = host::item_of_spool(spool_in(dir));
              EXPECT_TRUE(item);
              if (item) {
                const content::ItemText* text = content::find_item_text(item->procedure);
                EXPECT_NE(tapped.find(trimmed(text->label)), std::string::npos)
                    << "tapped \"" << tapped << "\", opened " << text->label;
              }
              return script("<Esc> <Esc> <Esc>");
            }
            const std::optional<host::PickMenu> menu = host::find_pick_menu(f);
            EXPECT_TRUE(menu);
            if (!menu) return {};
            if (!target) {
              // A tap on the middle of the pick's text.
              const int row = menu->top + (pick - 1) / mc.per_row;
              const int col =
                  menu->highlight.col + (pick - 1) % mc.per_row * menu->span + menu->span / 2;
              target = host::pick_at(f, *menu, {col, row});
              EXPECT_TRUE(target);
              if (!target) return {};
              EXPECT_NE(*target, menu->highlight);
              tapped = pick_text(f, *menu, *target);
            }
            if (const auto move = host::move_towards(*menu, *target)) {
              EXPECT_LT(++moves, 20) << "the highlight does not reach the pick";
              if (moves >= 20) return {};
              return {host::MouseMove{move->dx / 8, move->dy / 8}};
            }
            clicked = true;
            return script("<click left> <wait 1>");
          });
      EXPECT_TRUE(checked);
      EXPECT_EQ(r.status, 0);
    }
  }
}

// The address's names: unique, written with letters, digits and "-" only,
// one for every item; a sheet's is its file name.
TEST(WebItems, EveryItemHasOneNameAndSheetsTheirFileNames) {
  std::vector<std::string_view> names;
  for (const content::ItemText& text : content::item_texts()) {
    SCOPED_TRACE(std::string(text.procedure));
    int named = 0;
    for (const host::WebItem& item : host::web_items()) {
      if (item.procedure != text.procedure) continue;
      ++named;
      names.push_back(item.name);
      EXPECT_TRUE(std::all_of(item.name.begin(), item.name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      })) << item.name;
      EXPECT_EQ(host::find_web_item(item.name), &item);
      const std::string label = trimmed(text.label);
      if (label.size() > 4 && label.ends_with(".NFO")) {
        std::string file;
        for (char c : label.substr(0, label.size() - 4)) {
          if (c == ' ' || c == '!') continue;
          file += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        EXPECT_EQ(item.name, file);
      }
    }
    EXPECT_EQ(named, 1);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const char* odd : {"", "RAZORCD", "razorcd.nfo", "razor", "<b>", "razorcd "})
    EXPECT_EQ(host::find_web_item(odd), nullptr) << odd;
}

// Each name's keys, typed from the main menu, open its item in the reader.
TEST(WebItems, AnItemsKeysOpenItThroughTheMenus) {
  for (const host::WebItem& item : host::web_items()) {
    SCOPED_TRACE(std::string(item.name));
    TempDir dir;
    bool looked = false;
    // The strokes are the key script's for the same text.
    std::vector<host::KeyStroke> scripted;
    for (const host::ScriptAction& a : script(std::string(item.keys)))
      scripted.push_back(std::get<host::KeyStroke>(a));
    const std::vector<host::KeyStroke> keys = host::item_keys(item);
    EXPECT_FALSE(keys.empty());
    EXPECT_EQ(keys.size(), scripted.size());
    for (size_t i = 0; i < std::min(keys.size(), scripted.size()); ++i) {
      EXPECT_EQ(keys[i].press, scripted[i].press);
      EXPECT_EQ(keys[i].release, scripted[i].release);
    }
    run_velmar({"--display=none", "--dos-dir=" + dir.path(),
                "--keys=<wait 3> " + std::string(item.keys) + " <wait 1>", "/NOSND"},
               nullptr, [&](const pc::Machine& m) -> std::vector<host::ScriptAction> {
                 if (looked) return {};
                 looked = true;
                 EXPECT_TRUE(host::reader_on_page(host::capture_frame(m)));
                 EXPECT_EQ(host::item_of_spool(spool_in(dir)), &item);
                 return script("<Esc> <Esc> <Esc> <Esc>");
               });
    EXPECT_TRUE(looked);
  }
}

}  // namespace

// What a screen reader is told, screen by screen of a real run: a menu's
// highlighted pick in a few words and its place, the reader's page as
// lines of the article's words, the help window's own text; never the
// box and block characters the screens are drawn with.
TEST(WebWords, EachChangeIsToldInItsOwnWords) {
  struct Step {
    const char* keys;  // typed before the screen is read
    const char* says;  // what the words hold
    bool main_menu;
  };
  const Step steps[] = {
      {"", "Introduction, 1 of 7", true},
      {"<Down>", "A word from Morvith, 2 of 7", true},
      {"F", ", 1 of 14", false},
      {"<Esc> A", "", false},  // the article: checked against its lines below
      {"<F1>", "", false},     // the help window
  };
  host::Announcer announcer;
  std::vector<std::string> said;
  std::vector<bool> main;
  size_t at = 0;
  TempDir dir;
  run_velmar({"--display=none", "--dos-dir=" + dir.path(), "--keys=<wait 3>", "/NOSND"}, nullptr,
             [&](const pc::Machine& m) -> std::vector<host::ScriptAction> {
               if (at > std::size(steps)) return {};
               if (at > 0) {
                 const host::TextFrame f = host::capture_frame(m);
                 said.push_back(announcer.next(f));
                 main.push_back(host::main_menu_on_page(f));
               }
               if (at == std::size(steps)) {
                 ++at;
                 return script("<Esc> <Esc> <wait 1> <Esc>");
               }
               return script(std::string(steps[at++].keys) + " <wait 1>");
             });
  ASSERT_EQ(said.size(), std::size(steps));
  for (size_t i = 0; i < said.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(said[i].find(steps[i].says), std::string::npos) << said[i];
    EXPECT_EQ(main[i], steps[i].main_menu);
    // No box, block or shade characters (U+2500-U+259F), nor the pointer.
    EXPECT_EQ(said[i].find("\xE2\x94"), std::string::npos) << said[i];
    EXPECT_EQ(said[i].find("\xE2\x95"), std::string::npos) << said[i];
    EXPECT_EQ(said[i].find("\xE2\x96"), std::string::npos) << said[i];
    EXPECT_EQ(said[i].find("\xE2\x96\xBA"), std::string::npos) << said[i];
  }
  EXPECT_LT(said[1].size(), 100u);
  EXPECT_EQ(said[2].find("RAZORCD"), std::string::npos) << "only the highlighted sheet";
  // The article's page: a line for each of its rows of words.
  EXPECT_GT(std::count(said[3].begin(), said[3].end(), '\n'), 10) << said[3];
  // The help window: its words and nothing of the article around it.
  EXPECT_FALSE(said[4].empty());
  EXPECT_LT(said[4].size(), said[3].size());
}

// The saver is told once as it comes on, not at each move of its message.
TEST(WebWords, TheSaverIsToldOnce) {
  host::TextFrame f;
  f.cols = 80;
  f.rows = 25;
  const auto put = [&](int col, int row, std::string_view text) {
    for (int c = 0; c < 80 * 25; ++c) f.cells[size_t(c) * 2] = ' ', f.cells[size_t(c) * 2 + 1] = 7;
    for (size_t i = 0; i < text.size(); ++i)
      f.cells[size_t((row * 80 + col) + int(i)) * 2] = uint8_t(text[i]);
  };
  host::Announcer a;
  put(10, 5, "VELMaR 'ZiNE  Time : 12:01");
  EXPECT_NE(a.next(f).find("saver"), std::string::npos);
  put(30, 15, "VELMaR 'ZiNE  Time : 12:02");
  EXPECT_EQ(a.next(f), "");
}
