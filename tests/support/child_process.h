#pragma once
// velmar1 as a separate process, for what only a whole process shows: its
// exit status or ending signal, its messages, what it leaves on disk.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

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
