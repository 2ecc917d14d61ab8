/*
 * Builds the pages of the edition, its style sheet and its search scripts as strings in memory and
 * returns them with their relative paths, leaving the writing to the caller. html_edition runs one
 * builder per page, and the builders share head, site_nav and the link helpers; a `root` prefix
 * ("" beside index.html, "../" under items/) makes the shared links work at both depths. A row of
 * text passes through row_html, which cuts it into runs, and run_html, whose class names must
 * match the rules style_sheet writes. Titles, authors and link texts are escaped here, but names
 * and hrefs go into attributes unchanged, so they must arrive ready for use there.
 */
#include "host/base/formats/html_edition.h"

#include <algorithm>
#include <cstdio>

#include "host/base/formats/search_index.h"
#include "host/base/text/cp437.h"

namespace host {

namespace {

// The high nibble must stay 0: style_sheet uses the whole value as an index into the 16 colours,
// and classes compares it with a bare foreground nibble.
constexpr uint8_t kPlainAttribute = 0x07;  // the <pre>'s own colours: light grey on black

// The VGA shows blinking characters 16 frames of 32 at 70 a second.
constexpr const char* kBlinkPeriod = "0.457s";

// Seven characters and the closing zero fill the buffer exactly, two digits to a channel: 170, 85,
// 0 gives "#aa5500".
std::string hex_colour(Rgb c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

// The <pre> is 80 columns of 9/16 em (45 em) and 16/16 em rows, the cells
// of the magazine's font. On a screen narrower than 45 em plus the margins
// its font shrinks until the 80 columns fit, down to kSmallestCell; below
// that the <pre> scrolls by itself.
constexpr const char* kSmallestCell = "7px";

// The base colours of pre.screen are colours 0 and 7, the same pair for which classes names no
// class, so a plain run needs no markup to look right.
std::string style_sheet(const HtmlEdition& e) {
  const std::array<Rgb, 16>& colours = e.colours;
  std::string css;
  // Without a web font the rule is left out, and the <pre> falls through to the next family in its
  // list, monospace.
  if (!e.web_font.empty()) {
    css += "@font-face { font-family: \"VELMaR Scribble\"; src: url(\"" + e.web_font +
           "\") format(\"woff2\"); font-display: block; }\n";
  }
  // The 1.5em inside the clamp is measured in the parent's font, so 24 px at a 16 px body. A 375
  // px screen then gives (375 - 24) / 45 = 7.8 px, a 320 px one 6.6, which is held at 7, and from
  // 744 px up the full 16 px is reached.
  css +=
      "body { background: #181818; color: #e0e0e0; font-family: sans-serif; line-height: 1.4;\n"
      "       max-width: 62em; margin: 0 auto; padding: 1em 0.5em; }\n"
      "a { color: #7fdfff; }\n"
      "nav.pages ul { list-style: none; padding: 0; }\n"
      "nav.pages li { display: inline-block; margin-right: 1.5em; }\n"
      "ol.items { list-style: none; padding: 0; display: grid; gap: 1em;\n"
      "           grid-template-columns: repeat(auto-fill, minmax(12em, 1fr)); }\n"
      "ol.items a { display: block; }\n"
      "ol.items img { display: block; width: 100%; max-width: 180px; }\n"
      "img { max-width: 100%; height: auto; image-rendering: pixelated; }\n"
      "table.sauce th { text-align: left; padding-right: 1em; font-weight: normal; color: #a0a0a0; "
      "}\n"
      "pre.screen { display: block; width: max-content; max-width: 100%; margin: 0; padding: 0;\n"
      "             overflow-x: auto; box-sizing: border-box; line-height: 1;\n"
      "             font-size: clamp(" +
      std::string(kSmallestCell) +
      ", calc((100vw - 1.5em) / 45), 16px);\n"
      "             font-family: \"VELMaR Scribble\", monospace;\n"
      "             background: " +
      hex_colour(colours[0]) + "; color: " + hex_colour(colours[kPlainAttribute]) +
      "; }\n"
      "pre.screen > span:target { outline: 1px solid #7fdfff; }\n"
      "ul.hits code { white-space: pre-wrap; }\n";
  for (int i = 0; i < 16; ++i) {
    css += ".f" + std::to_string(i) + " { color: " + hex_colour(colours[size_t(i)]) + "; }\n";
  }
  // Background 0 is the <pre>'s own, so the classes start at 1. They stop at 7 because bit 7 of an
  // attribute is the blink flag, which leaves three bits for the background.
  for (int i = 1; i < 8; ++i) {
    css += ".b" + std::to_string(i) + " { background: " + hex_colour(colours[size_t(i)]) + "; }\n";
  }
  // 32 frames at 70 a second are 0.457 s. steps(1) holds each keyframe until the next instead of
  // fading, so the text shows for the first half and is transparent for the second, while its
  // background stays. The reduced-motion rule has the same specificity as .k and wins only because
  // it comes later.
  css += std::string(".k { animation: blink ") + kBlinkPeriod +
         " steps(1) infinite; }\n"
         "@keyframes blink { 50% { color: transparent; } }\n"
         "@media (prefers-reduced-motion: reduce) { .k { animation: none; } }\n";
  return css;
}

// The class list of an attribute in the <pre>: empty for its own colours.
std::string classes(uint8_t attr) {
  // Each part is named only where it differs from the plain attribute: 1Fh gives "f15 b1", 87h
  // gives "k" alone, and 07h gives the empty string.
  std::string c;
  auto add = [&c](const std::string& name) { c += (c.empty() ? "" : " ") + name; };
  if ((attr & 0x0F) != kPlainAttribute) add("f" + std::to_string(attr & 0x0F));
  if ((attr & 0x70) != 0) add("b" + std::to_string((attr >> 4) & 7));
  if (attr & 0x80) add("k");
  return c;
}

// One run of cells of one attribute, all of them graphics or none.
std::string run_html(const TextRow& row, int from, int to) {
  std::string text;
  for (int col = from; col < to; ++col) {
    // The test is on the code page byte, before the conversion to UTF-8. The text stands only
    // between tags, never in an attribute, so quotes need no escaping.
    const uint8_t ch = row.ch(col);
    if (ch == '&')
      text += "&amp;";
    else if (ch == '<')
      text += "&lt;";
    else if (ch == '>')
      text += "&gt;";
    else
      text += cp437_utf8(ch);
  }
  // The first cell speaks for the whole run, which holds because row_html ends a run where the
  // attribute or the kind of character changes. `from` must be a valid column even if the run were
  // empty.
  const std::string c = classes(row.attr(from));
  const bool hidden = cp437_is_drawing(row.ch(from));
  // Plain words go out as bare text, so ordinary prose carries no spans.
  if (c.empty() && !hidden) return text;
  std::string open = "<span";
  if (!c.empty()) open += " class=\"" + c + "\"";
  if (hidden) open += " aria-hidden=\"true\"";
  return open + ">" + text + "</span>";
}

// The row's written cells, and after them any cleared cells that show a
// background.
std::string row_html(const TextRow& row) {
  // An empty row gives an end of 0 and so an empty string; item_page still wraps it in its
  // numbered span.
  const int end = std::max(row.width, row.shown_width());
  std::string out;
  for (int from = 0; from < end;) {
    // Starting one past `from` makes every run at least one cell long, so the outer loop always
    // advances.
    int to = from + 1;
    // Words followed by a frame character in the same colours still make two runs, because only
    // the second may be hidden from screen readers.
    while (to < end && row.attr(to) == row.attr(from) &&
           cp437_is_drawing(row.ch(to)) == cp437_is_drawing(row.ch(from))) {
      ++to;
    }
    out += run_html(row, from, to);
    from = to;
  }
  return out;
}

// Takes the title unescaped and escapes it here; a title escaped beforehand would show its
// character references as text. The <body> is left open, and each page builder closes it.
std::string head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         html_escaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root +
         "style.css\">\n</head>\n<body>\n";
}

// The links every page has at its top: the contents, the search, the
// tune, the font and the download of the whole issue.
std::string site_nav(const HtmlEdition& e, const std::string& root) {
  // The tests for the tune and the font are the ones html_edition uses to decide whether to write
  // those pages. Keep them the same, or a link leads to a page that does not exist.
  std::string out = "<nav class=\"pages\" aria-label=\"The issue\">\n<ul>\n";
  out += "<li><a href=\"" + root + "index.html\">Contents</a></li>\n";
  out += "<li><a href=\"" + root + "search.html\">Search</a></li>\n";
  if (!e.tune_files.empty()) out += "<li><a href=\"" + root + "tune.html\">The tune</a></li>\n";
  if (!e.font_files.empty()) out += "<li><a href=\"" + root + "font.html\">The font</a></li>\n";
  if (!e.download.href.empty()) {
    out += "<li><a href=\"" + root + e.download.href + "\" download>" +
           html_escaped(e.download.text) + "</a></li>\n";
  }
  return out + "</ul>\n</nav>\n";
}

std::string by_line(const HtmlItem& item) {
  // The result is finished markup with its own leading space, so it is appended as it is and not
  // escaped again.
  return item.author.empty() ? "" : " <span>by " + html_escaped(item.author) + "</span>";
}

// Only the text is escaped here. A size of 0 leaves out the brackets: 1536 bytes adds " (1.5 KB)",
// 0 adds nothing.
std::string sized_link(const std::string& href, const std::string& text, uint64_t bytes) {
  std::string out = "<a href=\"" + href + "\">" + html_escaped(text) + "</a>";
  if (bytes) out += " (" + size_text(bytes) + ")";
  return out;
}

// The neighbours lie in the same items/ folder, so their links take no root. The first item has no
// previous link and the last no next one. item_page calls this twice, and the label tells the two
// blocks apart for a screen reader.
std::string item_nav(const HtmlEdition& e, size_t i, const char* label) {
  std::string out = std::string("<nav class=\"pages\" aria-label=\"") + label + "\">\n<ul>\n";
  if (i > 0) {
    const HtmlItem& p = e.items[i - 1];
    out += "<li><a rel=\"prev\" href=\"" + p.name + ".html\">Previous: " + html_escaped(p.title) +
           "</a></li>\n";
  }
  if (i + 1 < e.items.size()) {
    const HtmlItem& n = e.items[i + 1];
    out += "<li><a rel=\"next\" href=\"" + n.name + ".html\">Next: " + html_escaped(n.title) +
           "</a></li>\n";
  }
  return out + "</ul>\n</nav>\n";
}

// Only the length is tested: "19960815" becomes "1996-08-15", and a string of another length, the
// empty one included, is shown as it stands.
std::string sauce_date(const std::string& date) {
  return date.size() == 8 ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2)
                          : date;
}

// The SAUCE record of the item's .ans as a table.
std::string sauce_table(const HtmlEdition& e, const HtmlItem& item) {
  // An item without rows counts as 0 lines instead of following a null pointer.
  const size_t lines = item.rows ? item.rows->size() : 0;
  std::string out = "<table class=\"sauce\">\n<caption>The SAUCE record of " +
                    html_escaped(item.name) + ".ans</caption>\n";
  // Values are escaped here, so callers pass them raw; the field name goes in unescaped and must
  // be a plain literal.
  auto row = [&out](const char* name, const std::string& value) {
    out += std::string("<tr><th scope=\"row\">") + name + "</th><td>" + html_escaped(value) +
           "</td></tr>\n";
  };
  row("Title", item.title);
  if (!item.author.empty()) row("Author", item.author);
  row("Group", e.group);
  row("Date", sauce_date(e.date));
  row("Size", "80 x " + std::to_string(lines));
  row("Font", e.sauce_font);
  return out + "</table>\n";
}

std::string item_page(const HtmlEdition& e, size_t i) {
  const HtmlItem& item = e.items[i];
  // Item pages lie one folder below the index, hence "../" here and in site_nav.
  std::string out = head(item.title + " - " + e.title, "../");
  out += site_nav(e, "../") + item_nav(e, i, "Pages");
  out += "<main>\n<h1>" + html_escaped(item.title) + "</h1>\n";
  if (!item.author.empty()) out += "<p>By " + html_escaped(item.author) + ".</p>\n";
  // A width of 0 means there is no picture to show. The width and height let the browser keep the
  // space free before the picture loads, and the style sheet then scales it down on narrow
  // screens.
  if (item.picture_width > 0) {
    out += "<p><a href=\"" + item.name + ".png\"><img class=\"picture\" src=\"" + item.name +
           ".png\" width=\"" + std::to_string(item.picture_width) + "\" height=\"" +
           std::to_string(item.picture_height) + "\" alt=\"" + html_escaped(item.title) +
           " as the reader shows it\"></a></p>\n";
  }
  out += sauce_table(e, item);
  out += "<p>Also as " + sized_link(item.name + ".txt", "text", item.txt_bytes) + ", " +
         sized_link(item.name + ".ans", "ANSI art", item.ans_bytes) + " and " +
         sized_link(item.name + ".png", "a picture", item.png_bytes);
  // The fragment is the item's own name, so the web edition must know the item by that same name.
  if (e.web_edition) {
    out += "; or read it <a href=\"../web/index.html#" + item.name + "\">in the web edition</a>";
  }
  out += ".</p>\n<pre class=\"screen\">\n";  // the parser drops this first line end
  if (item.rows) {
    // Counted up before use, so the first row is L1. Every row takes a number, blank ones too,
    // which keeps the ids equal to line numbers.
    int line = 0;
    for (const TextRow& row : *item.rows) {
      out += "<span id=\"L" + std::to_string(++line) + "\">" + row_html(row) + "</span>\n";
    }
  }
  out += "</pre>\n</main>\n";
  out += item_nav(e, i, "Pages again");
  return out + "</body>\n</html>\n";
}

std::string contents_entry(const HtmlItem& item) {
  std::string out = "<li><a href=\"items/" + item.name + ".html\">";
  // The alt text is empty because the title follows inside the same link and would otherwise be
  // read twice.
  if (item.thumb_width > 0) {
    out += "<img src=\"items/" + item.name + "-thumb.png\" width=\"" +
           std::to_string(item.thumb_width) + "\" height=\"" + std::to_string(item.thumb_height) +
           "\" alt=\"\">";
  }
  return out + html_escaped(item.title) + "</a>" + by_line(item) + "</li>\n";
}

// One list per run of the main menu's items and one per section, in the
// menus' order.
std::string contents(const HtmlEdition& e) {
  std::string out = "<nav aria-labelledby=\"contents\">\n<h2 id=\"contents\">Contents</h2>\n";
  // The outer loop has no step of its own; the inner one moves `i`. It always takes at least one
  // item, since an item's section equals itself, so the loop ends. Only neighbours are grouped:
  // sections "", "", "A", "A", "" make three lists, the first and last without a heading.
  for (size_t i = 0; i < e.items.size();) {
    const std::string& section = e.items[i].section;
    if (!section.empty()) out += "<section>\n<h3>" + html_escaped(section) + "</h3>\n";
    out += "<ol class=\"items\">\n";
    for (; i < e.items.size() && e.items[i].section == section; ++i) {
      out += contents_entry(e.items[i]);
    }
    out += "</ol>\n";
    if (!section.empty()) out += "</section>\n";
  }
  return out + "</nav>\n";
}

std::string index_page(const HtmlEdition& e) {
  std::string out = head(e.title, "");
  out += "<header>\n<h1>" + html_escaped(e.title) + "</h1>\n</header>\n" + site_nav(e, "");
  out += "<main>\n";
  // An empty href means no title picture; otherwise the link's text serves as its description.
  if (!e.title_picture.href.empty()) {
    out += "<p><img src=\"" + e.title_picture.href + "\" width=\"" +
           std::to_string(e.picture_width) + "\" height=\"" + std::to_string(e.picture_height) +
           "\" alt=\"" + html_escaped(e.title_picture.text) + "\"></p>\n";
  }
  out += contents(e);
  if (e.web_edition) {
    out +=
        "<p><a href=\"web/index.html\">The web edition</a>: the magazine itself, running in "
        "the browser.</p>\n";
  }
  if (!e.download.href.empty()) {
    out += "<p>The whole issue, every file of this folder, in one <a href=\"" + e.download.href +
           "\" download>" + html_escaped(e.download.text) + "</a>.</p>\n";
  }
  if (!e.more.empty()) {
    out += "<h2>Also in this folder</h2>\n<ul>\n";
    for (const HtmlLink& link : e.more) {
      out += "<li>" + sized_link(link.href, link.text, link.bytes) + "</li>\n";
    }
    out += "</ul>\n";
  }
  return out + "</main>\n</body>\n</html>\n";
}

// Hrefs are relative to index.html and get no prefix, so this suits only pages in the top folder,
// such as those of the tune and the font.
std::string file_list(const std::vector<HtmlLink>& files) {
  std::string out = "<ul>\n";
  for (const HtmlLink& link : files) {
    out += "<li>" + sized_link(link.href, link.text, link.bytes) + "</li>\n";
  }
  return out + "</ul>\n";
}

// Needs at least one tune file, since front() on an empty vector is undefined; html_edition checks
// this before the call.
std::string tune_page(const HtmlEdition& e) {
  std::string out = head(e.tune_title + " - " + e.title, "") + site_nav(e, "");
  out += "<main>\n<h1>The tune: " + html_escaped(e.tune_title) + "</h1>\n";
  out +=
      "<p>The magazine plays it on the AdLib card's FM chip (OPL2) while it runs. One round "
      "of it, as the magazine's own player drives the chip:</p>\n";
  // The player takes the first file, so the order of the list matters. With preload off, the
  // browser need not fetch the audio until the reader plays it.
  out += "<p><audio controls preload=\"none\" src=\"" + e.tune_files.front().href +
         "\">Your browser plays no audio here; the WAV file is linked below.</audio></p>\n";
  out += file_list(e.tune_files);
  out +=
      "<p>The RAD module plays in any player of Reality AdLib Tracker modules; the VGM log "
      "(the chip's register writes, with the tune's loop point) in any VGM player; the WAV "
      "anywhere.</p>\n";
  return out + "</main>\n</body>\n</html>\n";
}

std::string font_page(const HtmlEdition& e) {
  // The first file must be the picture of the characters, and the list must not be empty;
  // html_edition tests for that.
  const HtmlLink& sheet = e.font_files.front();
  std::string out = head("The font - " + e.title, "") + site_nav(e, "");
  out += "<main>\n<h1>The font</h1>\n";
  out +=
      "<p>The magazine loads its own 8x16 font into the VGA for every page. All 256 "
      "characters of code page 437, 16 to a row, 9 dots wide as the VGA shows them (the "
      "box-drawing characters C0h-DFh repeat their eighth column in the ninth):</p>\n";
  // The sheet is shown at twice its dots: 16 characters of 9 dots are 144, doubled 288, and 16
  // rows of 16 lines are 256, doubled 512.
  out += "<p><a href=\"" + sheet.href + "\"><img src=\"" + sheet.href +
         "\" width=\"288\" height=\"512\" alt=\"The magazine's 256 characters in a sheet of 16 "
         "rows\"></a></p>\n";
  out += file_list(e.font_files);
  out +=
      "<h2>How to use them</h2>\n<ul>\n"
      "<li>The Linux console: <code>setfont scribble.psf</code>.</li>\n"
      "<li>X and terminal emulators: put <code>scribble.bdf</code> in a font folder "
      "(<code>~/.fonts</code>), run <code>fc-cache</code>, and pick \"Scribble\".</li>\n"
      "<li>Web pages: <code>@font-face { font-family: Scribble; src: "
      "url(scribble.woff2) format(\"woff2\"); }</code>, at 16 px or a whole multiple, line "
      "height 1; this edition's item pages use it.</li>\n</ul>\n";
  return out + "</main>\n</body>\n</html>\n";
}

std::string search_page(const HtmlEdition& e) {
  std::string out = head("Search - " + e.title, "") + site_nav(e, "");
  // The scripts stand at the end so that the form and the lists above exist when they run, and the
  // index comes before search.js because plain scripts run in page order.
  out +=
      "<main>\n<h1>Search the issue</h1>\n"
      "<form id=\"search\" role=\"search\">\n"
      "<label for=\"q\">Words</label> <input id=\"q\" name=\"q\" type=\"search\" "
      "autocomplete=\"off\"> <button type=\"submit\">Search</button>\n</form>\n"
      "<p id=\"status\" role=\"status\"></p>\n<ul id=\"hits\" class=\"hits\"></ul>\n"
      "<noscript><p>The search needs scripts; every item's text is also in its .txt "
      "file.</p></noscript>\n</main>\n"
      "<script src=\"search-index.js\"></script>\n<script src=\"search.js\"></script>\n";
  return out + "</body>\n</html>\n";
}

}  // namespace

// Works byte by byte, which is sound for UTF-8 because the bytes of a multi-byte character are all
// 80h or above and match no case. It must be applied once only: a second pass turns "&amp;" into
// "&amp;amp;".
std::string html_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Units are steps of 1024, so 1023 is still "1023 bytes" and 1024 is "1.0 KB". The buffer has room
// for the largest 64-bit size in MB, 14 digits before the point.
std::string size_text(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  char s[32];
  if (bytes < 1024 * 1024) {
    std::snprintf(s, sizeof s, "%.1f KB", double(bytes) / 1024);
  } else {
    std::snprintf(s, sizeof s, "%.1f MB", double(bytes) / (1024 * 1024));
  }
  return s;
}

// The rows are reached through the items' pointers, so they must stay alive until this returns.
std::vector<HtmlFile> html_edition(const HtmlEdition& edition) {
  std::vector<HtmlFile> files;
  files.push_back({"index.html", index_page(edition)});
  files.push_back({"style.css", style_sheet(edition)});
  for (size_t i = 0; i < edition.items.size(); ++i) {
    files.push_back({"items/" + edition.items[i].name + ".html", item_page(edition, i)});
  }
  std::vector<SearchEntry> entries;
  for (const HtmlItem& item : edition.items) {
    // The path must be the one the item's page was given above, since the search index refers to
    // the page by it.
    entries.push_back({"items/" + item.name + ".html", item.title, item.rows});
  }
  files.push_back({"search.html", search_page(edition)});
  files.push_back({"search-index.js", search_index_script(entries)});
  files.push_back({"search.js", search_script()});
  if (!edition.tune_files.empty()) files.push_back({"tune.html", tune_page(edition)});
  if (!edition.font_files.empty()) files.push_back({"font.html", font_page(edition)});
  return files;
}

}  // namespace host
