#pragma once
// When a shown picture must be drawn again: whether two frames give the
// same picture, and how many display frames until a blink phase that shows
// flips. The window and the web page both draw only on these changes.

#include "host/base/picture/text_frame.h"

namespace host {

// Whether two frames give the same picture: everything the renderer reads,
// with the display frame count reduced to the blink phases that show.
bool same_picture(const TextFrame& a, const TextFrame& b);

// Display frames from `frame` to the next flip of a phase that shows;
// 0 when nothing blinks.
int frames_to_flip(const TextFrame& frame);

}  // namespace host
