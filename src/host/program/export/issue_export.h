#pragma once
// --export=DIR [--force]: the whole issue written out as an archive, without
// running the menus or any real-time part of the program.
//
//   DIR/index.html, style.css    the HTML edition's contents and style
//   DIR/items/NAME.txt           an item as UTF-8 text, LF line ends
//   DIR/items/NAME.ans           as ANSI art with a SAUCE record
//   DIR/items/NAME.png           as one picture, 720 x 16 per line
//   DIR/items/NAME.html          its page of the HTML edition
//   DIR/pages/title.png, .ans    the title page as the menus show it
//   DIR/pages/end.png, .ans      the end page as the program leaves it
//   DIR/tune/adlibrad.rad        the stored module
//   DIR/tune/adlibrad.wav, .vgm  one round of it, tagged with name and author
//   DIR/font/scribble.png        the magazine's font as a sheet of 16 x 16
//   DIR/font/scribble.psf        as a PSF2 console font (setfont)
//   DIR/font/scribble.bdf        as a BDF font (X, terminal emulators)
//   DIR/web/                     the web edition, when velmar1 finds one
//                                (installed beside it, or the build's own)
//   DIR/velmar-export-manifest.txt  every file and folder above that was
//                                written (export_manifest.h)
//
// The items come from the program's own spool and reader code
// (issue_capture.h); NAME is the item's name (content/item_names.h).
// Exit status: 0 written; 2 DIR refused (it holds files and --force is not
// given or it is not an earlier export, it is a folder --force never
// replaces (output_dir.h), it is not a folder, or it is a symbolic link);
// 74 the folder could not be written whole, in which case nothing of it is
// left and DIR is as it was; 75 written, but a folder an earlier export left
// beside DIR could not be removed whole (named on standard error); the
// program's exit code, or 128 + the signal, when the run was cut short.

#include "host/program/options.h"

namespace host {

int export_main(const Options& options);

}  // namespace host
