// X keysyms to Windows virtual-key codes (plat::Key), for the X11 back end.
// Takes the keysym as a plain integer so that no X header leaks out.
#pragma once

namespace plat {
namespace x11 {

// Letters give 'A'..'Z' in either case, digits '0'..'9'; a key with no
// Windows counterpart gives Key::Unknown.
int VirtualKeyFromKeysym(unsigned long Keysym);

}  // namespace x11
}  // namespace plat
