#include "content/nfos.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_nfos() { rtl::Assign(S->T, kSpoolFileName); }

void Acidic() { spool_item(S->T, "Acidic"); }
void Dynamix() { spool_item(S->T, "Dynamix"); }
void Empire() { spool_item(S->T, "Empire"); }
void Fate96() { spool_item(S->T, "Fate96"); }
void FBI() { spool_item(S->T, "FBI"); }
void HYBRID() { spool_item(S->T, "HYBRID"); }
void DORVA() { spool_item(S->T, "DORVA"); }

}  // namespace content
