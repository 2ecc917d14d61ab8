// The host's one undo stack: newest first, each entry once, a replay that
// keeps the entries, and a push that does not fit refused with nothing lost.

#include "host/pc/process/undo_stack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace host;

// What the entries wrote to a pipe.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int in() const { return fds_[1]; }
  std::string drain() {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    return s;
  }

 private:
  int fds_[2];
};

std::vector<int> g_calls;
void note(void* arg) { g_calls.push_back(*static_cast<int*>(arg)); }

TEST(UndoStack, RunsNewestFirstOnceAndReplaysOnlyTheTerminalsEntries) {
  Pipe p;
  const size_t mark = undo::size();
  int drive = 7;
  g_calls.clear();
  ASSERT_TRUE(undo::push_write(undo::Owner::kTerminal, p.in(), "A"));
  ASSERT_TRUE(undo::push_write(undo::Owner::kTerminal, p.in(), "B"));
  ASSERT_TRUE(undo::push_call(undo::Owner::kDrive, note, &drive));
  undo::replay(undo::Owner::kTerminal, mark);
  EXPECT_EQ(p.drain(), "BA");
  EXPECT_TRUE(g_calls.empty()) << "a suspend must not remove the drive";
  EXPECT_EQ(undo::size(), mark + 3);
  undo::run_to(mark);
  EXPECT_EQ(p.drain(), "BA");
  EXPECT_EQ(g_calls, std::vector<int>{7});
  undo::run_to(mark);  // nothing is left to run twice
  EXPECT_EQ(p.drain(), "");
  EXPECT_EQ(g_calls.size(), 1u);
}

// Full: the push that does not fit is refused and every earlier one still
// runs; bytes and entries are both bounded.
TEST(UndoStack, APushThatDoesNotFitIsRefusedAndNothingIsDropped) {
  Pipe p;
  const size_t mark = undo::size();
  std::string expected;
  size_t pushed = 0;
  while (
      undo::push_write(undo::Owner::kTerminal, p.in(), std::string(1, char('a' + pushed % 26)))) {
    expected.insert(expected.begin(), char('a' + pushed % 26));
    ++pushed;
  }
  EXPECT_EQ(mark + pushed, undo::kMaxEntries);
  undo::run_to(mark);
  EXPECT_EQ(p.drain(), expected);

  EXPECT_FALSE(
      undo::push_write(undo::Owner::kTerminal, p.in(), std::string(undo::kMaxBytes + 1, 'x')));
  ASSERT_TRUE(
      undo::push_write(undo::Owner::kTerminal, p.in(), std::string(undo::kMaxBytes - 10, 'y')));
  EXPECT_FALSE(undo::push_write(undo::Owner::kTerminal, p.in(), std::string(11, 'z')));
  ASSERT_TRUE(undo::push_write(undo::Owner::kTerminal, p.in(), "0123456789"));
  undo::run_to(mark);
  EXPECT_EQ(p.drain(), "0123456789" + std::string(undo::kMaxBytes - 10, 'y'));
}

}  // namespace
