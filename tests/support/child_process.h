#pragma once
// velmar1 as a separate process, for what only a whole process shows: its
// exit status or ending signal, its messages, what it leaves on disk.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// What `command`, run by /bin/sh, writes to its standard output, whatever
// its exit status.
std::string shell_output(const std::string& command);
// `s` as one word of a shell command.
std::string shell_quote(const std::string& s);

class ChildProcess {
 public:
  // Starts `program` (VELMAR_BINARY by default) with `args`, standard input
  // from /dev/null, standard output and error into one pipe; `env` entries
  // ("NAME=value", or "NAME" to unset) change the child's environment.
  explicit ChildProcess(const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {},
                        const std::string& program = VELMAR_BINARY);
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the end (killing the child after `limit_s` seconds) and
  // returns the wait status; the output is then in output().
  int wait(double limit_s = 60);
  const std::string& output() const { return output_; }

 private:
  void drain(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::optional<int> status_;
  std::string output_;
};

// velmar1 on a terminal of its own: a pseudo-terminal whose other end the
// test holds, so it can type into it, read what is drawn, or stop reading.
class PtyChild {
 public:
  // As ChildProcess, with standard input, output and error the terminal
  // (80x25); TERM is xterm-256color unless `env` says otherwise.
  explicit PtyChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~PtyChild();  // kills and reaps a child still running
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return pid_; }
  // The test's end of the terminal (non-blocking).
  int terminal() const { return master_; }
  // Reads what is there now; the number of bytes, the bytes themselves
  // appended to `into` when given.
  size_t read_all(std::string* into = nullptr);
  // Bytes drawn but not yet read by the test.
  int unread() const;
  // The child's peak resident memory so far, in KiB (0 once it has ended).
  long peak_memory_kib() const;
  // The wait status once it ends, or nothing after `limit_s` seconds (the
  // child is left running). Reads the terminal meanwhile when `reading`.
  std::optional<int> wait_for_end(double limit_s, bool reading);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::optional<int> status_;
};

// Runs to the end: the wait status, and the output in `output` when given.
int run_binary(const std::vector<std::string>& args, std::string* output = nullptr,
               const std::vector<std::string>& env = {});

// Exit status of a normal end, or -signal for a child a signal ended.
int exit_status(int wait_status);

// Sets an environment variable for as long as it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The names in a directory (no "." or ".."); empty when it cannot be read.
std::vector<std::string> dir_entries(const std::string& dir);

}  // namespace testing_support
