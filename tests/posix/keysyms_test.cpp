// The key table of the X11 and Wayland back ends: keysyms (X's, which
// xkbcommon's are too) to the Windows virtual-key codes the input rules test
// (space must stay Space, or the screen saver would end on it; letters in
// either case one code).
#include <gtest/gtest.h>
#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "keysyms.h"
#include "window.h"

using plat::posix::VirtualKeyFromKeysym;
namespace Key = plat::Key;

TEST(Keysyms, KeysymsGiveTheirVirtualKeys) {
  const struct {
    unsigned long Sym;
    int Vk;
  } cases[] = {
      {XK_a, 'A'},                 {XK_A, 'A'},                  {XK_z, 'Z'},
      {XK_0, '0'},                 {XK_9, '9'},                  {XK_space, Key::Space},
      {XK_Escape, Key::Escape},    {XK_Return, Key::Return},     {XK_KP_Enter, Key::Return},
      {XK_Shift_L, Key::Shift},    {XK_Control_R, Key::Control}, {XK_Alt_L, Key::Menu},
      {XK_Left, Key::Left},        {XK_Down, Key::Down},         {XK_KP_Up, Key::Up},
      {XK_F1, Key::F1},            {XK_F24, Key::F1 + 23},       {XK_KP_0, Key::Numpad0},
      {XK_KP_9, Key::Numpad0 + 9}, {XK_BackSpace, Key::Back},    {XK_ISO_Left_Tab, Key::Tab},
      {XK_minus, Key::OemMinus},   {XK_quotedbl, Key::Oem7},     {XK_Super_L, Key::LWin},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromKeysym(c.Sym), c.Vk) << "keysym 0x" << std::hex << c.Sym;
}

TEST(Keysyms, KeysWithoutAWindowsCounterpartAreUnknown) {
  const unsigned long unknown[] = {NoSymbol, XK_eacute, XK_Cyrillic_a, XF86XK_AudioPlay};
  for (unsigned long sym : unknown)
    EXPECT_EQ(VirtualKeyFromKeysym(sym), Key::Unknown) << "keysym 0x" << std::hex << sym;
}
