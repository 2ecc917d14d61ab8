#include "content/psgnfo.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_psgnfo() { rtl::Assign(S->T, kSpoolFileName); }

void PRESTIGE() { spool_item(S->T, "PRESTIGE"); }

}  // namespace content
