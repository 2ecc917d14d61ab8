#include "content/nzpdnfo.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_nzpdnfo() { rtl::Assign(S->T, kSpoolFileName); }

void NZPD() { spool_item(S->T, "NZPD"); }

}  // namespace content
