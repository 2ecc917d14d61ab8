#include "content/motive.h"

#include "content/spool.h"

namespace content {

void Motiv8() {
  rtl::Text t;
  rtl::Assign(t, kSpoolFileName);
  spool_item(t, "Motiv8");
}

}  // namespace content
