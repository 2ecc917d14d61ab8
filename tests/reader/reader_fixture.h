#pragma once
// A started program in a fresh directory for the reader's tests: spool
// files written straight to the directory, the AsmMisc start-up step run,
// and the BIOS cursor and the line store to look at.

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/spool_file.h"
#include "console/asmmisc.h"
#include "pc/bios_data.h"
#include "reader/reader.h"
#include "support/program_fixture.h"

namespace reader_testing {

class ReaderTest : public testing_support::ProgramTest {
 protected:
  explicit ReaderTest(rtl::RuntimeConfig runtime = {}) : ProgramTest({}, runtime) {
    console::init_asmmisc();
  }

  // The spool file with exactly these bytes.
  void write_spool(std::string_view bytes) {
    std::ofstream out(dir_.file(common::kSpoolFileName), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // The spool file as the item procedures write it: every line ended by CR LF.
  void write_spool_lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    write_spool(bytes);
  }

  // The BIOS cursor, 1-based.
  int cursor_col() { return m().memory.read8(pc::bda::kCursorPos) + 1; }
  int cursor_row() { return m().memory.read8(pc::bda::kCursorPos + 1) + 1; }
  bool cursor_hidden() { return (m().memory.read8(pc::bda::kCursorStart) & 0x20) != 0; }

  // Row text without its trailing blanks.
  std::string row_at(int row) {
    std::string s = row_text(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  // The store's lines along Next; checks that Prev links the same nodes
  // backwards and that the ends are nil.
  std::vector<std::string> stored_lines() {
    std::vector<std::string> lines;
    std::vector<reader::LlPtr> nodes;
    reader::LlPtr prev = nullptr;
    for (reader::LlPtr n = reader::ReaderVars->head; n != nullptr; n = n->Next) {
      EXPECT_EQ(n->Prev, prev) << "Prev of line " << lines.size() + 1;
      lines.emplace_back(reader::line_text(*n));
      nodes.push_back(n);
      prev = n;
    }
    EXPECT_EQ(reader::ReaderVars->tail, prev);
    size_t i = nodes.size();
    for (reader::LlPtr n = reader::ReaderVars->tail; n != nullptr; n = n->Prev) {
      EXPECT_GT(i, 0u);
      if (i == 0) break;
      EXPECT_EQ(n, nodes[--i]);
    }
    EXPECT_EQ(i, 0u);
    return lines;
  }

  testing_support::TempDir dir_;
};

// "Line 1" ... "Line n".
inline std::vector<std::string> numbered_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

}  // namespace reader_testing
