// Wayland back end: xkbcommon keysym to virtual-key translation.
// Lacks: keys with no Windows counterpart (they give Key::Unknown).
// Depends on: xkbcommon's keysym definitions only.
#include "keymap_wayland.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "window.h"

namespace plat {
namespace wayland {

// Letters, digits, keypad digits and F-keys are contiguous keysym ranges, so each maps by its
// offset from the range's start. For example, XKB_KEY_c gives 'A' + 2 = 'C'. Every other keysym is
// matched by name in the switch.
int VirtualKeyFromKeysym(std::uint32_t S) {
  // Lowercase and uppercase letters give the same uppercase code, so the Shift state never changes
  // the result.
  if (S >= XKB_KEY_a && S <= XKB_KEY_z) return static_cast<int>('A' + (S - XKB_KEY_a));
  if (S >= XKB_KEY_A && S <= XKB_KEY_Z) return static_cast<int>('A' + (S - XKB_KEY_A));
  if (S >= XKB_KEY_0 && S <= XKB_KEY_9) return static_cast<int>('0' + (S - XKB_KEY_0));
  // KP_0..KP_9 are consecutive, and the result relies on Key's numpad codes being consecutive too:
  // KP_7 gives Key::Numpad0 + 7.
  if (S >= XKB_KEY_KP_0 && S <= XKB_KEY_KP_9) return Key::Numpad0 + static_cast<int>(S - XKB_KEY_KP_0);
  // F5 gives Key::F1 + 4; all F-keys up to F24 are covered.
  if (S >= XKB_KEY_F1 && S <= XKB_KEY_F24) return Key::F1 + static_cast<int>(S - XKB_KEY_F1);
  switch (S) {
    case XKB_KEY_BackSpace: return Key::Back;
    // ISO_Left_Tab is the keysym Shift+Tab usually produces, so it still reports as Tab.
    case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: return Key::Tab;
    case XKB_KEY_Return: case XKB_KEY_KP_Enter: return Key::Return;
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return Key::Shift;
    case XKB_KEY_Control_L: case XKB_KEY_Control_R: return Key::Control;
    // Alt, Meta and AltGr (ISO_Level3_Shift) all report as Key::Menu, the Windows code for Alt, so
    // they cannot be told apart.
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: case XKB_KEY_Meta_L: case XKB_KEY_Meta_R:
    case XKB_KEY_ISO_Level3_Shift: return Key::Menu;
    case XKB_KEY_Pause: return Key::Pause;
    case XKB_KEY_Caps_Lock: return Key::Capital;
    case XKB_KEY_Escape: return Key::Escape;
    case XKB_KEY_space: case XKB_KEY_KP_Space: return Key::Space;
    case XKB_KEY_Prior: case XKB_KEY_KP_Prior: return Key::Prior;
    case XKB_KEY_Next: case XKB_KEY_KP_Next: return Key::Next;
    case XKB_KEY_End: case XKB_KEY_KP_End: return Key::End;
    case XKB_KEY_Home: case XKB_KEY_KP_Home: return Key::Home;
    case XKB_KEY_Left: case XKB_KEY_KP_Left: return Key::Left;
    case XKB_KEY_Up: case XKB_KEY_KP_Up: return Key::Up;
    case XKB_KEY_Right: case XKB_KEY_KP_Right: return Key::Right;
    case XKB_KEY_Down: case XKB_KEY_KP_Down: return Key::Down;
    case XKB_KEY_Insert: case XKB_KEY_KP_Insert: return Key::Insert;
    case XKB_KEY_Delete: case XKB_KEY_KP_Delete: return Key::Delete;
    case XKB_KEY_Super_L: return Key::LWin;
    case XKB_KEY_Super_R: return Key::RWin;
    case XKB_KEY_Menu: return Key::Apps;
    case XKB_KEY_KP_Multiply: return Key::Multiply;
    case XKB_KEY_KP_Add: return Key::Add;
    case XKB_KEY_KP_Subtract: return Key::Subtract;
    case XKB_KEY_KP_Decimal: case XKB_KEY_KP_Separator: return Key::Decimal;
    case XKB_KEY_KP_Divide: return Key::Divide;
    case XKB_KEY_Num_Lock: return Key::NumLock;
    case XKB_KEY_Scroll_Lock: return Key::Scroll;
    // Each punctuation key follows the US layout: its shifted and unshifted symbols share one OEM
    // code, for example colon and semicolon both give Oem1.
    case XKB_KEY_semicolon: case XKB_KEY_colon: return Key::Oem1;
    case XKB_KEY_equal: case XKB_KEY_plus: return Key::OemPlus;
    case XKB_KEY_comma: case XKB_KEY_less: return Key::OemComma;
    case XKB_KEY_minus: case XKB_KEY_underscore: return Key::OemMinus;
    case XKB_KEY_period: case XKB_KEY_greater: return Key::OemPeriod;
    case XKB_KEY_slash: case XKB_KEY_question: return Key::Oem2;
    case XKB_KEY_grave: case XKB_KEY_asciitilde: return Key::Oem3;
    case XKB_KEY_bracketleft: case XKB_KEY_braceleft: return Key::Oem4;
    case XKB_KEY_backslash: case XKB_KEY_bar: return Key::Oem5;
    case XKB_KEY_bracketright: case XKB_KEY_braceright: return Key::Oem6;
    case XKB_KEY_apostrophe: case XKB_KEY_quotedbl: return Key::Oem7;
    // Keysyms not listed, such as non-Latin letters or dead keys, all give Key::Unknown.
    default: return Key::Unknown;
  }
}

}  // namespace wayland
}  // namespace plat
