#include "content/disclaim.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_disclaim() { rtl::Assign(S->T, kSpoolFileName); }

void Disclaimer() { spool_item(S->T, "Disclaimer"); }

}  // namespace content
