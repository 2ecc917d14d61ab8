#include "host/program/export/issue_capture.h"

#include <array>
#include <stdexcept>

#include "console/asmmisc.h"
#include "content/item_names.h"
#include "content/item_texts.h"
#include "content/screens.h"
#include "host/pc/dos/dos_drive.h"
#include "host/pc/input/key_script.h"
#include "host/pc/process/exit_status.h"
#include "host/pc/session/frame_capture.h"
#include "host/pc/session/headless_frontend.h"
#include "host/program/program_run.h"
#include "reader/reader.h"
#include "reader/swrite.h"
#include "rtl/crt.h"
#include "rtl/system.h"
#include "shell/menus.h"
#include "shell/velmar1.h"

namespace host {

namespace {

constexpr uint16_t kColourPage = 0xB800;
constexpr int kGlyphHeight = 16;
using RowCells = std::array<uint8_t, TextRow::kColumns * 2>;

void set_video_mode3() {
  pc::Registers r;
  r.ax = 0x0003;
  rtl::Intr(0x10, r);
}

// A still picture of the display: the cursor hidden, blinking cells shown.
TextFrame still_picture(const pc::Machine& m) {
  TextFrame frame = capture_frame(m);
  frame.cursor.visible = false;
  frame.display_frame = 0;
  return frame;
}

RowCells first_row() {
  RowCells cells{};
  for (uint16_t i = 0; i < cells.size(); ++i) cells[i] = rtl::Mem(kColourPage, i);
  return cells;
}

// The first row after the line is written over a row filled with `fill`
// (as character and attribute), starting in `attr`.
RowCells written_over(const reader::Ll& line, uint8_t fill, uint8_t attr) {
  rtl::TextAttr = fill;
  console::PutChars(1, 1, char(fill), TextRow::kColumns);
  rtl::TextAttr = attr;
  reader::SWrite(1, 1, reader::line_text(line));
  return first_row();
}

// One line as the reader draws it on a page row, in the TextAttr in force
// (which it leaves as the line's codes set it). Which cells the line itself
// writes shows from writing it over two different fillings first: those
// cells come out the same both times.
TextRow draw_line(reader::Ll& line) {
  const uint8_t attr = rtl::TextAttr;
  const RowCells over_zero = written_over(line, 0x00, attr);
  const RowCells over_ff = written_over(line, 0xFF, attr);
  rtl::TextAttr = attr;
  reader::Display(&line);
  TextRow row;
  row.cells = first_row();
  row.width = 0;
  while (row.width < TextRow::kColumns &&
         over_zero[size_t(row.width) * 2] == over_ff[size_t(row.width) * 2] &&
         over_zero[size_t(row.width) * 2 + 1] == over_ff[size_t(row.width) * 2 + 1]) {
    ++row.width;
  }
  return row;
}

// The spool file the item procedure left, through the reader's loader and
// its Display on a page of one row, line after line from the top.
TextRows read_back_spool_file() {
  reader::load_store();
  rtl::Window(1, 1, TextRow::kColumns, 2);  // Display draws rows 1 to page_height(): one
  TextRows rows;
  for (reader::LlPtr node = reader::ReaderVars->head; node != nullptr; node = node->Next) {
    rows.push_back(draw_line(*node));
  }
  rtl::Window(1, 1, TextRow::kColumns, 25);
  reader::release_store();
  return rows;
}

std::string trimmed(std::string_view label) {
  const size_t first = label.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(label.substr(first, label.find_last_not_of(' ') - first + 1));
}

const content::ItemName& names_of(std::string_view label) {
  for (const content::ItemText& text : content::item_texts()) {
    if (text.label != label) continue;
    if (const content::ItemName* names = content::find_item_name(text.procedure)) return *names;
  }
  throw std::logic_error("no item name for the menu label '" + std::string(label) + "'");
}

IssueItem read_item(const shell::MenuPick& pick, std::string section) {
  const content::ItemName& names = names_of(pick.label);
  pick.action();  // spools the item and runs the reader, which an Esc closes
  return {std::string(names.name), std::string(names.title), std::string(names.author),
          std::move(section), read_back_spool_file()};
}

void read_issue(const pc::Machine& m, CapturedIssue& issue) {
  shell::initialise_modules();
  shell::bind_spool_file();
  set_video_mode3();
  content::Loadfont(content::scribble_addr());
  shell::draw_title_screen();
  issue.title_page = still_picture(m);
  for (int ch = 0; ch < 256; ++ch) {
    const uint8_t* glyph = &issue.title_page.glyphs[size_t(ch) * TextFrame::kGlyphBytes];
    issue.font.insert(issue.font.end(), glyph, glyph + kGlyphHeight);
  }
  for (const shell::MenuPick& pick : shell::main_menu_picks()) {
    if (pick.section.empty()) {
      issue.items.push_back(read_item(pick, {}));
      continue;
    }
    for (const shell::MenuPick& inner : pick.section) {
      issue.items.push_back(read_item(inner, trimmed(pick.label)));
    }
  }
  set_video_mode3();  // as at the end: the VGA's own font comes back
  content::endit1();
  issue.end_page = still_picture(m);
}

// Every time the reader waits for a key, it gets Esc.
std::vector<ScriptAction> leave_the_reader(const pc::Machine&) {
  return parse_key_script("<Esc>").actions;
}

}  // namespace

int capture_issue(CapturedIssue& issue, std::string& error) {
  pc::Machine m;
  std::unique_ptr<DosDrive> drive = DosDrive::open("", error);
  if (!drive) return exit_status::kOutputFailed;
  drive->attach(m.dos);
  HeadlessFrontend frontend;
  ProgramRun run(m, frontend, std::vector<ScriptAction>{});
  run.session().set_script_source(leave_the_reader);
  bool read = false;
  int status = run.run([&] {
    rtl::start_program(m, {"/NOSND"});
    read_issue(m, issue);
    read = true;
  });
  drive->remove();
  if (read) return 0;
  if (run.stopped_by_host()) {
    error = "stopped while the issue was read";
    return status;
  }
  // The program ended, even as if normally, before the issue was read.
  if (status == 0) status = exit_status::kInternalError;
  error = "the program ended with exit code " + std::to_string(status) +
          " while the issue was read" +
          (status == 10 ? " (the spool file could not be written or read back)" : "");
  return status;
}

}  // namespace host
