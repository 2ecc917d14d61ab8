#pragma once
// RISCNFO: the RISC information sheet. Its start-up step binds the module's spool-file variable.

namespace content {

void init_riscnfo();
void RISC();

}  // namespace content
