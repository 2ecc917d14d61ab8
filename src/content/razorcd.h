#pragma once
// RazorCD: the RAZORCD information sheet. Its start-up step binds the module's spool-file variable.

namespace content {

void init_razorcd();
void Razor();

}  // namespace content
