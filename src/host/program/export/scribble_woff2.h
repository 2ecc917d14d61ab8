#pragma once
// The magazine's font as a WOFF2 web font, made at build time by
// tools/mkwoff2 from the stored font (a data library, velmar_web_font): the
// HTML edition's <pre> is set in it.

#include <cstddef>

namespace host {

extern const size_t kScribbleWoff2Size;
extern const unsigned char kScribbleWoff2[];

}  // namespace host
