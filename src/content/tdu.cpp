#include "content/tdu.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_tdu() { rtl::Assign(S->T, kSpoolFileName); }

void TDUJAM() { spool_item(S->T, "TDUJAM"); }

}  // namespace content
