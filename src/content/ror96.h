#pragma once
// ROR96: the ROR96 information sheet. Its start-up step binds the module's spool-file variable.

namespace content {

void init_ror96();
void ROR();

}  // namespace content
