#pragma once
// Disclaim: the disclaimer. Its start-up step binds the module's spool-file variable.

namespace content {

void init_disclaim();
void Disclaimer();

}  // namespace content
