#pragma once
// TDU: the TDU-JAM! information sheet. Its start-up step binds the module's spool-file variable.

namespace content {

void init_tdu();
void TDUJAM();

}  // namespace content
