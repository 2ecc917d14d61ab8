#pragma once
// NFOS: the information sheets of seven groups. Its start-up step binds the module's spool-file variable.

namespace content {

void init_nfos();
void Acidic();
void Dynamix();
void Empire();
void Fate96();
void FBI();
void HYBRID();
void DORVA();

}  // namespace content
