#include "content/spool.h"

#include "content/item_texts.h"
#include "reader/reader.h"

namespace content {

void spool_item(rtl::Text& t, std::string_view procedure) {
  rtl::IOResult();  // start from a clean result
  rtl::Rewrite(t);
  if (rtl::IOResult() != 0) reader::spool_file_error();  // not ours to remove
  if (const ItemText* item = find_item_text(procedure)) {
    for (std::string_view line : item->lines) rtl::Writeln(t, line);
  }
  rtl::Close(t);
  if (rtl::IOResult() != 0) {
    // A write or the close failed (a full disk): no part of the text may
    // be shown, so the part that was written goes.
    rtl::Erase(t);
    rtl::IOResult();
    reader::spool_file_error();
  }
  reader::Readit();
}

}  // namespace content
