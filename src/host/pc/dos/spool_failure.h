#pragma once
// What the host says on standard error when the program ends because it
// could not use its spool file: the reader's error screen tells a person of
// 1996 to call the author; this names the file and the host's reason.

#include <string>

#include "pc/dos.h"

namespace host {

// "DV-MAG.TMP could not be written: No space left on device", or for a
// file that was not there "DV-MAG.TMP could not be found: looked for
// DIR/DV-MAG.TMP"; empty when the program ended any other way (or its DOS
// kept no failure). `drive_dir` is the directory the DOS drive is.
std::string spool_failure_message(int exit_code, const pc::Dos& dos, const std::string& drive_dir);

}  // namespace host
