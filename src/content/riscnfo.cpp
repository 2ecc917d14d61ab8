#include "content/riscnfo.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_riscnfo() { rtl::Assign(S->T, kSpoolFileName); }

void RISC() { spool_item(S->T, "RISC"); }

}  // namespace content
