#include "host/pc/dos/spool_failure.h"

#include "host/base/files/input_file.h"
#include "host/base/program_ending.h"

namespace host {

namespace {

const char* what_failed(pc::Dos::FileFailure::Step step) {
  using Step = pc::Dos::FileFailure::Step;
  switch (step) {
    case Step::kFind:
      return "found";
    case Step::kCreate:
      return "created";
    case Step::kOpen:
      return "opened";
    case Step::kRead:
      return "read";
    case Step::kWrite:
      return "written";
    case Step::kClose:
      return "closed";
  }
  return "used";
}

}  // namespace

std::string spool_failure_message(int exit_code, const pc::Dos& dos, const std::string& drive_dir) {
  const std::optional<pc::Dos::FileFailure>& failure = dos.file_failure();
  if (exit_code != kSpoolFileStatus || !failure) return {};
  const std::string name = escaped(failure->name);
  std::string text = name + " could not be " + what_failed(failure->step) + ": ";
  const std::string dir = escaped(drive_dir);
  if (failure->step == pc::Dos::FileFailure::Step::kFind) {
    if (failure->cause.empty()) {
      const bool slash = !dir.empty() && dir.back() == '/';
      return text + "looked for " + dir + (slash ? "" : "/") + name;
    }
    return text + dir + ": " + failure->cause;
  }
  return text + failure->cause;
}

}  // namespace host
