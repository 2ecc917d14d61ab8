#pragma once
// READER: the article reader. Readit loads the spool file the calling item
// procedure has just written into a line store (a doubly linked list of
// exact-size line blocks on the run-time heap), shows it a page at a time
// under a status line on row 25, moves through it on the cursor keys, opens
// a help window on F1 and returns on Esc, with the store released.
//
// Lines are in the colour-code notation of SWrite (reader/swrite.h).
// Failures: no spool file, or one that cannot be opened or read, shows an
// error screen and ends the program with exit code 10; running out of heap
// ends it with run-time error 203.

#include <array>
#include <cstdint>
#include <string_view>

#include "rtl/dos.h"
#include "rtl/module_state.h"
#include "rtl/pointer.h"
#include "rtl/pstring.h"
#include "rtl/textfile.h"

namespace reader {

// A line's text on the heap: a length byte followed by that many characters,
// in a block of exactly length + 1 bytes.
using StringPtr = uint8_t*;

struct Ll;
using LlPtr = Ll*;
// One node of the line store, one per line of the file, in file order. Its
// three links are far pointers, as on the PC: 12 bytes, 16 on the heap.
struct Ll {
  rtl::Pointer<uint8_t> Data;
  rtl::Pointer<Ll> Next;  // nil at the last line
  rtl::Pointer<Ll> Prev;  // nil at the first line
};
static_assert(sizeof(Ll) == 12);

struct ReaderState {
  LlPtr head = nullptr;
  LlPtr tail = nullptr;  // during the load the last completed node, then the last node
  LlPtr curr = nullptr;  // during the load the node being filled, then the page's top line
  LlPtr next = nullptr;  // the node allocated for the following line
  bool more = false;     // another line follows
  int32_t lines = 0;     // lines read
  rtl::String temp;      // the line just read
  rtl::Text f;
  rtl::PString<79> filename;
  rtl::SearchRec DirInfo{};
  char Ch = 0;   // the pager's last key code (the scan code after a 0)
  char Chr = 0;  // the help window's last key code
};
extern rtl::ModuleState<ReaderState> ReaderVars;

// Shows the spool file: loads it, pages through it until Esc, releases the
// store. Leaves rows 1-24 showing the last page, row 25 blank in the
// attribute in force, the cursor visible at column 1 of row 25.
void Readit();

// The error screen for a spool file that is missing or cannot be used, then
// the end of the program with exit code 10.
[[noreturn]] void spool_file_error();

// --- the parts of Readit, also used by its tests ---------------------------

// The load: clears the screen in light grey on black, checks the spool file
// exists, reads it into the store while counting lines on row 2 (every 25
// lines, then the total), and leaves curr at head. A missing or unreadable
// file ends the program through the error screen (exit code 10).
void load_store();
// Frees every node and line block of the store; head, tail, curr and next
// become nil.
void release_store();
// The text of a stored line.
std::string_view line_text(const Ll& node);
// Draws one page with node From on the top row (From may be nil): each of
// the page's rows is filled with 80 blanks in the TextAttr in force and the
// line written over it with SWrite; rows past the last line stay blank.
// TextAttr carries on from row to row and into the next drawing.
void Display(LlPtr From);
// The page height: the 0-based bottom row of the console window in force
// (24 with the whole screen as the window).
int page_height();

}  // namespace reader
