// Keysyms to Windows virtual-key codes (plat::Key), for the X11 and Wayland
// back ends alike: xkbcommon's keysyms are X's, value for value. The keysym
// is a plain integer so that no X or xkbcommon header leaks out.
#pragma once

namespace plat {
namespace posix {

// Letters give 'A'..'Z' in either case, digits '0'..'9'; a key with no
// Windows counterpart gives Key::Unknown.
int VirtualKeyFromKeysym(unsigned long Keysym);

}  // namespace posix
}  // namespace plat
