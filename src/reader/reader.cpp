#include "reader/reader.h"

#include <algorithm>

#include "common/spool_file.h"
#include "console/asmmisc.h"
#include "console/windows1.h"
#include "reader/key_def.h"
#include "reader/swrite.h"
#include "rtl/crt.h"
#include "rtl/heap.h"
#include "rtl/system.h"

namespace reader {

rtl::ModuleState<ReaderState> ReaderVars;

namespace {

using console::textbackground;
using console::textcolor;

constexpr int kProgressEvery = 25;   // lines between two progress counts
constexpr uint32_t kSettleMs = 100;  // pause after the load
constexpr int kSpoolFileExitCode = 10;
constexpr char kEsc = 27;
constexpr uint8_t kStatusAttr = 0x4B;  // light cyan on red

// 70 characters; 18h and 19h are the up and down arrow glyphs.
constexpr std::string_view kStatusText =
    " Use \x18\x19, and page up & down to scroll file, <ESC> to exit, F1 for help";
static_assert(kStatusText.size() == 70);

// The help window's 13 lines, each shorter than its 69 columns, so that
// with line ends after the first 12 they fill the 13 rows and nothing scrolls.
constexpr std::array<std::string_view, 13> kHelpLines{
    " This program is pretty simple to use...  All you have to do is make",
    " sure you know how to use a computer. :)  The keys are VERY simple.",
    " They are as follows...",
    "",
    " Scroll Up         : Up Arrow,   Page Up",
    " Scroll Down       : Down Arrow, Page Down",
    " Jump to Beginning : Home",
    " Jump to End       : End",
    " Help              : F1",
    " Exit Program      : Escape <ESC>",
    "",
    " Simple huh???  Okay...  Now you know the keys you can return to the",
    " document and carry on reading it. :)  To do that just press ESCape.",
};

constexpr std::array<std::string_view, 6> kErrorLines{
    "Please get in touch with Morvith as soon as possible and tell him that you got",
    "this error.  If he asks for a reference number (very likely) please tell him",
    "the \"serial\" number that is displayed when the program loads.  This is so that",
    "he knows what area you got this copy of the program from. ;)  Simple eh?",
    "Anyway, aside from this slight problem, what do you think so far?",
    "FEEDBACK ESSENTIAL FOR IMPROVEMENTS OF FUTURE RELEASES!!!!",
};

// --- the load ------------------------------------------------------------------

}  // namespace

// The error screen, then the end of the program with exit code 10. The
// normal exit chain runs and the message stays on the screen.
[[noreturn]] void spool_file_error() {
  rtl::ClrScr();
  textcolor(rtl::LightRed);
  rtl::Writeln("OH OH!!!!  Major Error #1.");
  textcolor(rtl::LightGray);
  for (size_t i = 0; i < kErrorLines.size(); ++i) {
    if (i == 4) rtl::Writeln();
    rtl::Writeln(kErrorLines[i]);
  }
  rtl::GotoXY(1, 24);
  rtl::Halt(kSpoolFileExitCode);
}

namespace {

// A carriage return first, so every count overwrites the last on its row.
void show_count(int32_t lines) {
  rtl::Write('\r');
  rtl::Write("Line: ");
  rtl::Write(int64_t(lines));
}

StringPtr new_line_block(const rtl::String& text) {
  auto* block = static_cast<StringPtr>(rtl::GetMem(uint32_t(text.length() + 1)));
  block[0] = uint8_t(text.length());
  std::copy_n(text.view().data(), text.length(), block + 1);
  return block;
}

// Reads the open file into a fresh store, one node per line.
void read_lines() {
  ReaderState& s = *ReaderVars;
  s.lines = 0;
  s.curr = s.head = rtl::New<Ll>();
  s.tail = nullptr;
  do {
    if (s.lines % kProgressEvery == 0) show_count(s.lines);
    ++s.lines;
    rtl::Readln(s.f, s.temp);
    s.more = !rtl::Eof(s.f);
    if (s.more) s.next = rtl::New<Ll>();
    s.curr->Next = s.more ? s.next : nullptr;
    s.curr->Prev = s.tail;
    s.curr->Data = new_line_block(s.temp);
    s.tail = s.curr;
    if (s.more) s.curr = s.next;
  } while (s.more);
  show_count(s.lines);
}

// --- the pager -------------------------------------------------------------------

void show_status_line() {
  rtl::TextAttr = kStatusAttr;
  rtl::GotoXY(1, page_height() + 1);
  rtl::Write(kStatusText);
  rtl::ClrEol();
}

// Steps curr up to `steps` nodes along Prev (forward false) or Next.
void step_lines(int steps, bool forward) {
  ReaderState& s = *ReaderVars;
  for (int Count = 0; Count < steps; ++Count) {
    const LlPtr to = forward ? s.curr->Next : s.curr->Prev;
    if (to == nullptr) return;
    s.curr = to;
  }
}

// The last line on the bottom page row, or the first page when the store
// is shorter than a page.
void go_to_end() {
  ReaderState& s = *ReaderVars;
  while (s.curr->Next != nullptr) s.curr = s.curr->Next;
  for (int loop = 1; loop <= page_height() - 1; ++loop) {
    if (s.curr->Prev != nullptr) s.curr = s.curr->Prev;
  }
}

void help_window() {
  console::PopNWindow(5, 7, 75, 21, rtl::Yellow, rtl::Red);
  rtl::ClrScr();
  textcolor(rtl::White);
  textbackground(rtl::Red);
  rtl::ClrScr();
  for (size_t i = 0; i + 1 < kHelpLines.size(); ++i) rtl::Writeln(kHelpLines[i]);
  rtl::Write(kHelpLines.back());
  // Every code but Esc is ignored, each half of an extended key included.
  do {
    ReaderVars->Chr = rtl::ReadKey();
  } while (ReaderVars->Chr != kEsc);
  console::CloseWindow();
  textcolor(rtl::LightGray);
  textbackground(rtl::Black);
}

void extended_key(uint8_t scan) {
  ReaderState& s = *ReaderVars;
  switch (scan) {
    case _Up:
      step_lines(1, false);
      break;
    case _Down:
      step_lines(1, true);
      break;
    case _PageUp:
      step_lines(page_height(), false);
      break;
    case _PageDown:
      step_lines(page_height(), true);
      break;
    case _Home:
      s.curr = s.head;
      break;
    case _End:
      go_to_end();
      break;
    case _F1:
      help_window();
      break;
    default:
      break;
  }
}

// From the loaded store to Esc; any key draws the page again.
void run_pager() {
  ReaderState& s = *ReaderVars;
  rtl::ClrScr();
  show_status_line();
  textcolor(rtl::LightGray);
  textbackground(rtl::Black);
  console::CursorOff();
  do {
    Display(s.curr);
    s.Ch = rtl::ReadKey();
    if (s.Ch == 0) {
      s.Ch = rtl::ReadKey();
      extended_key(uint8_t(s.Ch));
    }
  } while (s.Ch != kEsc);
  console::CursorOn();
  rtl::GotoXY(1, page_height() + 1);
  rtl::ClrEol();
}

}  // namespace

int page_height() { return rtl::WindMax >> 8; }

std::string_view line_text(const Ll& node) {
  return {reinterpret_cast<const char*>(node.Data + 1), node.Data[0]};
}

void load_store() {
  ReaderState& s = *ReaderVars;
  textcolor(rtl::LightGray);
  textbackground(rtl::Black);
  rtl::ClrScr();
  s.filename = std::string_view(common::kSpoolFileName);
  if (!rtl::FindFirst(s.filename, rtl::AnyFile, s.DirInfo)) spool_file_error();
  rtl::Write("Reading: ");
  rtl::Write(s.filename);
  rtl::Writeln();
  rtl::IOResult();  // start from a clean result
  rtl::Assign(s.f, s.filename);
  rtl::Reset(s.f);
  // Found but not openable (a directory of that name, a name DOS matched in
  // another case): the same end as a missing file.
  if (rtl::IOResult() != 0) spool_file_error();
  read_lines();
  rtl::Close(s.f);
  if (rtl::IOResult() != 0) {
    release_store();
    spool_file_error();
  }
  rtl::Delay(kSettleMs);
  rtl::Writeln();
  s.curr = s.head;
}

void release_store() {
  ReaderState& s = *ReaderVars;
  s.curr = s.head;
  while (s.curr != nullptr) {
    s.next = s.curr->Next;
    if (s.curr->Data != nullptr) rtl::FreeMem(s.curr->Data, uint32_t(s.curr->Data[0] + 1));
    rtl::Dispose(s.curr);
    s.curr = s.next;
  }
  s.head = s.tail = s.next = nullptr;
}

void Display(LlPtr From) {
  const int h = page_height();
  int Count = 1;
  for (; Count <= h && From != nullptr; ++Count, From = From->Next) {
    console::PutChars(1, uint8_t(Count), ' ', 80);
    SWrite(1, uint8_t(Count), line_text(*From));
  }
  for (; Count <= h; ++Count) console::PutChars(1, uint8_t(Count), ' ', 80);
}

void Readit() {
  load_store();
  run_pager();
  release_store();
}

}  // namespace reader
