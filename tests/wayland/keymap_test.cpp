// The Wayland back end's key table: xkbcommon keysyms to the Windows
// virtual-key codes the input rules test (space must stay Space, or the
// screen saver would end on it; letters in either case one code).
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "keymap_wayland.h"
#include "window.h"

using plat::wayland::VirtualKeyFromKeysym;
namespace Key = plat::Key;

TEST(WaylandKeymap, KeysymsGiveTheirVirtualKeys) {
  const struct {
    std::uint32_t Sym;
    int Vk;
  } cases[] = {
      {XKB_KEY_a, 'A'},           {XKB_KEY_A, 'A'},          {XKB_KEY_z, 'Z'},
      {XKB_KEY_0, '0'},           {XKB_KEY_9, '9'},          {XKB_KEY_space, Key::Space},
      {XKB_KEY_Escape, Key::Escape}, {XKB_KEY_Return, Key::Return}, {XKB_KEY_KP_Enter, Key::Return},
      {XKB_KEY_Shift_L, Key::Shift}, {XKB_KEY_Control_R, Key::Control}, {XKB_KEY_Alt_L, Key::Menu},
      {XKB_KEY_Left, Key::Left},  {XKB_KEY_Down, Key::Down}, {XKB_KEY_KP_Up, Key::Up},
      {XKB_KEY_F1, Key::F1},      {XKB_KEY_F24, Key::F1 + 23}, {XKB_KEY_KP_0, Key::Numpad0},
      {XKB_KEY_KP_9, Key::Numpad0 + 9}, {XKB_KEY_BackSpace, Key::Back}, {XKB_KEY_ISO_Left_Tab, Key::Tab},
      {XKB_KEY_minus, Key::OemMinus}, {XKB_KEY_quotedbl, Key::Oem7}, {XKB_KEY_Super_L, Key::LWin},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromKeysym(c.Sym), c.Vk) << "keysym 0x" << std::hex << c.Sym;
}

TEST(WaylandKeymap, KeysWithoutAWindowsCounterpartAreUnknown) {
  for (std::uint32_t sym : {XKB_KEY_NoSymbol, XKB_KEY_eacute, XKB_KEY_Cyrillic_a, XKB_KEY_XF86AudioPlay})
    EXPECT_EQ(VirtualKeyFromKeysym(sym), Key::Unknown) << "keysym 0x" << std::hex << sym;
}
