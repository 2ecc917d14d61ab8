#pragma once
// The menus: the main menu loop with its dispatch, and the two
// section menus (tutorials, group information sheets). Each loop draws the
// title page and captions, runs DisplayMenu, and calls the picked item; Esc
// leaves it.

namespace shell {

// The main menu loop; returns when it is left with Esc.
void main_menu();
// The tutorials menu (main menu pick 4).
void Programming();
// The group information sheets menu (main menu pick 6).
void GRP_NFO();

}  // namespace shell
