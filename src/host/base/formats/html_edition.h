#pragma once
// The issue as a static HTML edition: index.html with a picture of each
// item in the magazine's order and sections (one list per run of the main
// menu's items and one per section menu), one page per item under items/,
// a page for the tune and one for the font, a search page, and style.css.
// HTML5; the item pages and the index have no scripts and are readable
// without the style sheet (the text is plain text in a <pre>), and for
// screen readers the runs of block and box-drawing characters (B0h-DFh,
// FEh) are hidden, so the words are read and the frames are not.
//
// An item page holds its picture (a width that fits a phone, a link to the
// full size), its SAUCE record as a table, the links to its NAME.txt,
// NAME.ans and NAME.png with their sizes (the caller writes those and gives
// the sizes), the previous and the next item, and the text in a <pre> in
// its colours and in the magazine's own font (the web font, when given).
// Each row of the <pre> is a span with the id "L" and its line number, so a
// search hit links to its line. The <pre> is 80 columns of 9/16 em; on a
// narrow screen its font shrinks until the 80 columns fit, down to a floor
// below which the <pre> scrolls by itself (the item keeps its layout: its
// frames, tables and centred headings are drawn in the same rows as its
// prose).
//
// Colours are classes: f0-f15 the foreground, b1-b7 the background (the
// <pre> is black and light grey), k blink; style.css gives them the
// display's 16 colours. With the web edition beside the index (web/), each
// item page also links the item in it (web/index.html#NAME).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/base/picture/text_frame.h"
#include "host/base/text/text_rows.h"

namespace host {

struct HtmlItem {
  std::string name;     // its file name without the extension, and the web edition's fragment
  std::string title;    // "RAZORCD.NFO"
  std::string author;   // empty: none named
  std::string section;  // the section menu that lists it; empty: the main menu
  const TextRows* rows = nullptr;
  // The files beside its page, in bytes (0: not written).
  uint64_t txt_bytes = 0, ans_bytes = 0, png_bytes = 0;
  int picture_width = 0, picture_height = 0;  // NAME.png
  int thumb_width = 0, thumb_height = 0;      // NAME-thumb.png; 0: none
};

struct HtmlLink {
  std::string href;  // relative to index.html
  std::string text;
  uint64_t bytes = 0;  // shown beside the link; 0: not shown
};

struct HtmlEdition {
  std::string title;              // the issue: "VELMaR 'ZiNE, August 96, Vol 1"
  std::vector<HtmlItem> items;    // in the magazine's order
  std::array<Rgb, 16> colours{};  // the 16 text colours
  HtmlLink title_picture;         // the title page's picture and its description
  int picture_width = 0, picture_height = 0;
  std::vector<HtmlLink> more;  // further files on the index (the pages)
  bool web_edition = false;    // the web edition is in web/ beside index.html
  // What every item's SAUCE record says besides its own title, author and
  // lines.
  std::string group, date, sauce_font;  // date as CCYYMMDD
  std::string web_font;                 // the WOFF2 of the magazine's font; empty: none
  HtmlLink download;                    // the whole issue in one file; empty href: none
  // The tune's page (tune.html): its name and the files, the WAV first.
  std::string tune_title;
  std::vector<HtmlLink> tune_files;
  // The font's page (font.html): the sheet (a picture) first, then the fonts.
  std::vector<HtmlLink> font_files;
};

struct HtmlFile {
  std::string path;  // relative to the edition's folder: "index.html", "items/acidic.html"
  std::string text;
};

std::vector<HtmlFile> html_edition(const HtmlEdition& edition);

// `text` with &, <, >, " and ' written as character references.
std::string html_escaped(const std::string& text);

// A file size as a person reads it: "812 bytes", "23.4 KB", "1.2 MB".
std::string size_text(uint64_t bytes);

}  // namespace host
