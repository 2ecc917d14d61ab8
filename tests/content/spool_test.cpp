// The item procedures and the spool file they write, checked on the file
// itself against the catalogue's figures and the layout rules.

#include <sys/stat.h>

#include <fstream>

#include "catalogue.h"
#include "common/spool_file.h"
#include "content/disclaim.h"
#include "content/motive.h"
#include "content/nfos.h"
#include "content/nzpdnfo.h"
#include "content/psgnfo.h"
#include "content/razorcd.h"
#include "content/riscnfo.h"
#include "content/ror96.h"
#include "content/tdu.h"
#include "item_rules.h"
#include "program_fixture.h"
#include "shell/articles.h"
#include "shell/velmar1.h"

namespace {

using testing_support::ProgramTest;
using testing_support::TempDir;

struct Procedure {
  const char* name;
  void (*call)();
};

const Procedure kProcedures[] = {
    {"Op_One", shell::Op_One},
    {"Op_Two", shell::Op_Two},
    {"Op_Five", shell::Op_Five},
    {"Op_Four", shell::Op_Four},
    {"Disclaimer", content::Disclaimer},
    {"Op_three", shell::Op_three},
    {"Op_Six", shell::Op_Six},
    {"HTMLADV", shell::HTMLADV},
    {"Acidic", content::Acidic},
    {"Dynamix", content::Dynamix},
    {"Empire", content::Empire},
    {"Fate96", content::Fate96},
    {"FBI", content::FBI},
    {"HYBRID", content::HYBRID},
    {"DORVA", content::DORVA},
    {"Motiv8", content::Motiv8},
    {"NZPD", content::NZPD},
    {"PRESTIGE", content::PRESTIGE},
    {"Razor", content::Razor},
    {"RISC", content::RISC},
    {"ROR", content::ROR},
    {"TDUJAM", content::TDUJAM},
};

class SpoolTest : public ProgramTest {
 protected:
  // The module start-up steps bind the content modules' handles; the main
  // block binds the main module's, which the articles use.
  SpoolTest() {
    shell::initialise_modules();
    rtl::Assign(shell::Main->T, common::kSpoolFileName);
  }

  // Runs an item procedure; Esc leaves its reader.
  std::string spool(void (*item)()) {
    keys("<Esc>");
    run_to_end(item);
    std::ifstream in(dir.file("DV-MAG.TMP"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  TempDir dir;
};

// The spool file's lines: each must end in CR LF, and nothing follows the last.
std::vector<std::string> lines_of(const std::string& file, std::string& problem) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      problem = "bytes after the last line end";
      break;
    }
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST_F(SpoolTest, EveryItemSpoolsItsFiguresAndKeepsTheRules) {
  ASSERT_EQ(std::size(kProcedures), mkitems::catalogue().size());
  for (const mkitems::CatalogueEntry& entry : mkitems::catalogue()) {
    SCOPED_TRACE(std::string(entry.procedure));
    const Procedure* p = nullptr;
    for (const Procedure& candidate : kProcedures) {
      if (candidate.name == entry.procedure) p = &candidate;
    }
    ASSERT_NE(p, nullptr);
    const std::string file = spool(p->call);
    std::string problem;
    const std::vector<std::string> lines = lines_of(file, problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(int(file.size()), entry.figures.bytes);
    const mkitems::Figures f = mkitems::measure(lines);
    EXPECT_EQ(f.lines, entry.figures.lines);
    EXPECT_EQ(f.empty, entry.figures.empty);
    EXPECT_EQ(f.widest, entry.figures.widest);
    for (const mkitems::Problem& broken : mkitems::check_item(entry, lines)) {
      ADD_FAILURE() << "line " << broken.line << ": " << broken.rule;
    }
  }
}

TEST_F(SpoolTest, TheSameItemTwiceIsByteIdenticalAndAShortOneAfterTheLongestLeavesNoTrace) {
  const std::string first = spool(content::Acidic);
  EXPECT_EQ(spool(content::Acidic), first);
  EXPECT_EQ(spool(content::Razor).size(), 21090u);
  EXPECT_EQ(spool(shell::Op_Five).size(), 1858u);
}

TEST_F(SpoolTest, AnAtSignWrittenTwiceShowsAsOne) {
  // The introduction shows at signs; its reader page shows each as one "@".
  keys("<snap p.bin> <Esc>");
  run_to_end(shell::Op_One);
  std::ifstream in(dir.file("p.bin"), std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), {});
  std::ifstream spool_in(dir.file("DV-MAG.TMP"), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(spool_in)), {});
  std::string problem;
  const auto lines = lines_of(file, problem);
  for (int row = 0; row < 24 && row < int(lines.size()); ++row) {
    const mkitems::LineScan scan = mkitems::scan_line(lines[size_t(row)]);
    std::string shown;
    for (int c = 0; c < scan.width() && c < 80; ++c)
      shown.push_back(page[size_t(row * 160 + c * 2)]);
    EXPECT_EQ(shown, scan.shown.substr(0, 80)) << "row " << row + 1;
  }
  bool any_at = false;
  for (const auto& line : lines) any_at |= line.find("@@") != std::string::npos;
  EXPECT_TRUE(any_at) << "the introduction shows no at sign";
}

TEST_F(SpoolTest, AnUnwritableSpoolFileEndsInTheReadersErrorScreen) {
  ASSERT_EQ(mkdir(dir.file("DV-MAG.TMP").c_str(), 0755), 0);  // the name is taken by a directory
  keys("");
  const auto ending = run_to_end(content::Disclaimer);
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 10);
  EXPECT_EQ(row_text(1).substr(0, 25), "OH OH!!!!  Major Error #1");
}

}  // namespace
