#include "content/razorcd.h"

#include "content/spool.h"
#include "rtl/module_state.h"

namespace content {

namespace {
rtl::ModuleState<SpoolHandle> S;
}

void init_razorcd() { rtl::Assign(S->T, kSpoolFileName); }

void Razor() { spool_item(S->T, "Razor"); }

}  // namespace content
