#pragma once
// PSGNFO: the PRESTIGE information sheet. Its start-up step binds the module's spool-file variable.

namespace content {

void init_psgnfo();
void PRESTIGE();

}  // namespace content
