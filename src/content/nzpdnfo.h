#pragma once
// NZPDNFO: the NZPD information sheet. Its start-up step binds the module's spool-file variable.

namespace content {

void init_nzpdnfo();
void NZPD();

}  // namespace content
