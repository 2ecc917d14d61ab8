#include "content/ror96.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_ror96() { rtl::Assign(S->T, kSpoolFileName); }

void ROR() { spool_item(S->T, "ROR"); }

}  // namespace content
