// xkbcommon keysyms to Windows virtual-key codes (plat::Key), for the Wayland
// back end. The keysym is a plain integer so that no xkbcommon header leaks.
#pragma once

#include <cstdint>

namespace plat {
namespace wayland {

// Letters give 'A'..'Z' in either case, digits '0'..'9'; a key with no
// Windows counterpart gives Key::Unknown.
int VirtualKeyFromKeysym(std::uint32_t Keysym);

}  // namespace wayland
}  // namespace plat
