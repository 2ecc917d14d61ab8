#pragma once
// Where the page puts the picture in its area of device pixels. Even dots
// first: every picture pixel the same n x m block of device pixels (n, m
// whole), with the picture at the monitor's 4:3 within 2 %, the largest
// such block that fits. Only when even the best of those is smaller than
// 80 % of the free fit (the largest 4:3 picture the area holds, whatever
// its dots) is the free fit used; its dots then differ by a device pixel
// across the picture.

#include "host/base/picture/vga_renderer.h"

namespace host {

struct WebFit {
  PictureRect rect;
  bool whole_dots = false;
  int dot_w = 0, dot_h = 0;  // the block of a picture pixel, with whole_dots
};

WebFit fit_web_picture(int out_w, int out_h, int pic_w, int pic_h);

}  // namespace host
