// Keysym to virtual-key translation, shared by the X11 and Wayland back ends.
// Lacks: keys with no Windows counterpart (they give Key::Unknown).
// Depends on: X11 keysym definitions only.
#include "keysyms.h"

#include <X11/keysym.h>

#include "window.h"

namespace plat {
namespace posix {

// Ranges are tested first because letters, digits, keypad digits and F1 to F24 are contiguous
// keysyms, so offsets map them: XK_c gives 'A' + 2 = 'C', and XK_F24 gives F1 + 23.
int VirtualKeyFromKeysym(unsigned long S) {
  // Both cases give the same code, because the result names the key, not the character.
  if (S >= XK_a && S <= XK_z) return static_cast<int>('A' + (S - XK_a));
  if (S >= XK_A && S <= XK_Z) return static_cast<int>('A' + (S - XK_A));
  if (S >= XK_0 && S <= XK_9) return static_cast<int>('0' + (S - XK_0));
  // Keypad digits map by offset, so XK_KP_7 gives Numpad0 + 7.
  if (S >= XK_KP_0 && S <= XK_KP_9) return Key::Numpad0 + static_cast<int>(S - XK_KP_0);
  if (S >= XK_F1 && S <= XK_F24) return Key::F1 + static_cast<int>(S - XK_F1);
  switch (S) {
    case XK_BackSpace: return Key::Back;
    // ISO_Left_Tab is what Shift+Tab produces on many layouts, so it still counts as Tab.
    case XK_Tab: case XK_ISO_Left_Tab: return Key::Tab;
    case XK_Return: case XK_KP_Enter: return Key::Return;
    case XK_Shift_L: case XK_Shift_R: return Key::Shift;
    case XK_Control_L: case XK_Control_R: return Key::Control;
    // Both Alt keys, both Meta keys and AltGr (ISO_Level3_Shift) are all reported as Menu.
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: case XK_ISO_Level3_Shift: return Key::Menu;
    case XK_Pause: return Key::Pause;
    case XK_Caps_Lock: return Key::Capital;
    case XK_Escape: return Key::Escape;
    case XK_space: case XK_KP_Space: return Key::Space;
    // The keypad keysyms here are what keypad keys send with Num Lock off, and they map to the
    // same codes as the main navigation block.
    case XK_Prior: case XK_KP_Prior: return Key::Prior;
    case XK_Next: case XK_KP_Next: return Key::Next;
    case XK_End: case XK_KP_End: return Key::End;
    case XK_Home: case XK_KP_Home: return Key::Home;
    case XK_Left: case XK_KP_Left: return Key::Left;
    case XK_Up: case XK_KP_Up: return Key::Up;
    case XK_Right: case XK_KP_Right: return Key::Right;
    case XK_Down: case XK_KP_Down: return Key::Down;
    case XK_Insert: case XK_KP_Insert: return Key::Insert;
    case XK_Delete: case XK_KP_Delete: return Key::Delete;
    case XK_Super_L: return Key::LWin;
    case XK_Super_R: return Key::RWin;
    case XK_Menu: return Key::Apps;
    case XK_KP_Multiply: return Key::Multiply;
    case XK_KP_Add: return Key::Add;
    case XK_KP_Subtract: return Key::Subtract;
    case XK_KP_Decimal: case XK_KP_Separator: return Key::Decimal;
    case XK_KP_Divide: return Key::Divide;
    case XK_Num_Lock: return Key::NumLock;
    case XK_Scroll_Lock: return Key::Scroll;
    // Each punctuation key's two keysyms (unshifted and shifted on a US layout) map to one Oem
    // code; ';' and ':' both give Oem1.
    case XK_semicolon: case XK_colon: return Key::Oem1;
    case XK_equal: case XK_plus: return Key::OemPlus;
    case XK_comma: case XK_less: return Key::OemComma;
    case XK_minus: case XK_underscore: return Key::OemMinus;
    case XK_period: case XK_greater: return Key::OemPeriod;
    case XK_slash: case XK_question: return Key::Oem2;
    case XK_grave: case XK_asciitilde: return Key::Oem3;
    case XK_bracketleft: case XK_braceleft: return Key::Oem4;
    case XK_backslash: case XK_bar: return Key::Oem5;
    case XK_bracketright: case XK_braceright: return Key::Oem6;
    case XK_apostrophe: case XK_quotedbl: return Key::Oem7;
    // Every other keysym, including non-Latin letters, gives Unknown.
    default: return Key::Unknown;
  }
}

}  // namespace posix
}  // namespace plat
