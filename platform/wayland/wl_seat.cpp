// Wayland back end: the seat's keyboard and pointer. Keys through xkbcommon
// (virtual-key codes, typed characters, client-side auto-repeat); the pointer
// position in desktop coordinates (output's logical position + surface
// position in the output's pixels); the pointer hidden over forms that ask
// for it.
// Lacks: wheel turns (they are no presses), touch.
// Depends on: wayland-client, xkbcommon (wl_libs.h), the shared key table (keysyms.h).
#include <sys/mman.h>
#include <unistd.h>

#include "keysyms.h"
#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

constexpr int BtnLeft = 0x110, BtnRight = 0x111, BtnMiddle = 0x112;  // linux/input-event-codes.h

// Keyboard.
void KbKeymap(void* D, wl_keyboard*, std::uint32_t Format, int32_t Fd, std::uint32_t Size) {
  WlApplication& a = AppOf(D);
  if (Format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !a.Xkb) {
    close(Fd);
    return;
  }
  void* map = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
  close(Fd);
  if (map == MAP_FAILED) return;
  xkb_keymap* km = XkbCalls()->xkb_keymap_new_from_string(a.Xkb, static_cast<const char*>(map),
                                                         XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(map, Size);
  if (!km) return;
  xkb_state* st = XkbCalls()->xkb_state_new(km);
  if (!st) {
    XkbCalls()->xkb_keymap_unref(km);
    return;
  }
  if (a.KeyState) XkbCalls()->xkb_state_unref(a.KeyState);
  if (a.Keymap) XkbCalls()->xkb_keymap_unref(a.Keymap);
  a.Keymap = km;
  a.KeyState = st;
}
void KbEnter(void* D, wl_keyboard*, std::uint32_t, wl_surface* S, wl_array*) {
  View* v = AppOf(D).ViewOfSurface(S);
  AppOf(D).KeyFocus = v ? v->Form : nullptr;
}
void KbLeave(void* D, wl_keyboard*, std::uint32_t, wl_surface*) {
  AppOf(D).KeyFocus = nullptr;
  AppOf(D).RepeatKeyCode = 0;
}
void KbKey(void* D, wl_keyboard*, std::uint32_t, std::uint32_t Time, std::uint32_t Key, std::uint32_t State) {
  AppOf(D).KeyEvent(Key, State == WL_KEYBOARD_KEY_STATE_PRESSED, Time);
}
void KbModifiers(void* D, wl_keyboard*, std::uint32_t, std::uint32_t Dep, std::uint32_t Lat, std::uint32_t Lock,
                 std::uint32_t Group) {
  if (AppOf(D).KeyState) XkbCalls()->xkb_state_update_mask(AppOf(D).KeyState, Dep, Lat, Lock, 0, 0, Group);
}
void KbRepeat(void* D, wl_keyboard*, int32_t Rate, int32_t Delay) {
  AppOf(D).RepeatRate = Rate;
  AppOf(D).RepeatDelay = Delay;
}
const wl_keyboard_listener KeyboardListener = {KbKeymap, KbEnter, KbLeave, KbKey, KbModifiers, KbRepeat};

// Pointer.
void PointerAt(WlApplication& A, View* V, wl_fixed_t SX, wl_fixed_t SY) {
  // Surface coordinates are logical; the output's own pixels are what a
  // move is measured in (5 of them end the screen saver, as elsewhere).
  const int scale = V ? V->Scale : 1;
  const double x = wl_fixed_to_double(SX) * scale, y = wl_fixed_to_double(SY) * scale;
  // Desktop coordinates where the surface's place is known (a surface on an
  // output covers it from its corner, as Monitors() gives it); an ordinary
  // window's own otherwise.
  const int ox = V && V->Out ? V->Out->X : 0, oy = V && V->Out ? V->Out->Y : 0;
  A.Cursor = Point{ox + static_cast<int>(x), oy + static_cast<int>(y)};
}
void PtrEnter(void* D, wl_pointer* P, std::uint32_t Serial, wl_surface* S, wl_fixed_t SX, wl_fixed_t SY) {
  View* v = AppOf(D).ViewOfSurface(S);
  AppOf(D).PointerFocus = v;
  if (!v) return;
  PointerAt(AppOf(D), v, SX, SY);
  if (v->Form->Style.HideCursor) wl_pointer_set_cursor(P, Serial, nullptr, 0, 0);
}
void PtrLeave(void* D, wl_pointer*, std::uint32_t, wl_surface*) { AppOf(D).PointerFocus = nullptr; }
void PtrMotion(void* D, wl_pointer*, std::uint32_t, wl_fixed_t SX, wl_fixed_t SY) {
  View* v = AppOf(D).PointerFocus;
  if (!v) return;
  PointerAt(AppOf(D), v, SX, SY);
  if (v->Form->Shown && !v->Form->Closing)
    v->Form->Events.MouseMove(wl_fixed_to_int(SX) * v->Scale, wl_fixed_to_int(SY) * v->Scale);
}
void PtrButton(void* D, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t Button, std::uint32_t State) {
  View* v = AppOf(D).PointerFocus;
  if (!v || State != WL_POINTER_BUTTON_STATE_PRESSED || !v->Form->Shown || v->Form->Closing) return;
  const MouseButton b = Button == BtnLeft    ? MouseButton::Left
                        : Button == BtnRight ? MouseButton::Right
                        : Button == BtnMiddle ? MouseButton::Middle
                                              : MouseButton::Other;
  const Point p = AppOf(D).Cursor;
  const int ox = v->Out ? v->Out->X : 0, oy = v->Out ? v->Out->Y : 0;
  v->Form->Events.MouseDown(b, p.X - ox, p.Y - oy);
}
void PtrAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}  // wheel turns are no presses
void PtrFrame(void*, wl_pointer*) {}
void PtrAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PtrAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PtrAxisDiscrete(void*, wl_pointer*, std::uint32_t, int32_t) {}
void PtrAxisValue120(void*, wl_pointer*, std::uint32_t, int32_t) {}
const wl_pointer_listener PointerListener = {PtrEnter,        PtrLeave,       PtrMotion, PtrButton,
                                             PtrAxis,         PtrFrame,       PtrAxisSource,
                                             PtrAxisStop,     PtrAxisDiscrete, PtrAxisValue120};

void SeatCapabilities(void* D, wl_seat* S, std::uint32_t Caps) {
  WlApplication& a = AppOf(D);
  const bool kb = Caps & WL_SEAT_CAPABILITY_KEYBOARD, ptr = Caps & WL_SEAT_CAPABILITY_POINTER;
  if (kb && !a.Keyboard) {
    a.Keyboard = wl_seat_get_keyboard(S);
    wl_keyboard_add_listener(a.Keyboard, &KeyboardListener, &a);
  } else if (!kb && a.Keyboard) {
    wl_keyboard_release(a.Keyboard);
    a.Keyboard = nullptr;
    a.KeyFocus = nullptr;
    a.RepeatKeyCode = 0;
  }
  if (ptr && !a.Pointer) {
    a.Pointer = wl_seat_get_pointer(S);
    wl_pointer_add_listener(a.Pointer, &PointerListener, &a);
  } else if (!ptr && a.Pointer) {
    wl_pointer_release(a.Pointer);
    a.Pointer = nullptr;
    a.PointerFocus = nullptr;
  }
}
void SeatName(void*, wl_seat*, const char*) {}

}  // namespace

const wl_seat_listener SeatListener = {SeatCapabilities, SeatName};

void WlApplication::KeyEvent(std::uint32_t Key, bool Pressed, std::uint32_t) {
  if (!Pressed) {
    if (Key == RepeatKeyCode) RepeatKeyCode = 0;
    return;
  }
  if (!KeyFocus || !KeyFocus->Shown || KeyFocus->Closing) return;
  // Without xkbcommon there is no layout: a key, unknown, all the same.
  if (!Xkb) {
    KeyFocus->Events.KeyDown(posix::VirtualKeyFromKeysym(0));
    return;
  }
  if (!KeyState) return;
  const XkbApi* K = XkbCalls();
  const xkb_keycode_t kc = Key + 8;  // evdev to XKB
  const xkb_keysym_t* syms = nullptr;
  const int n = K->xkb_keymap_key_get_syms_by_level(Keymap, kc, K->xkb_state_key_get_layout(KeyState, kc), 0, &syms);
  WlForm* f = KeyFocus;
  f->Events.KeyDown(posix::VirtualKeyFromKeysym(n > 0 ? syms[0] : 0));
  if (f->Closing) return;
  if (std::uint32_t c = K->xkb_state_key_get_utf32(KeyState, kc)) f->Events.CharTyped(c == 10 ? 13 : c);
  if (RepeatRate > 0 && K->xkb_keymap_key_repeats(Keymap, kc)) {
    RepeatKeyCode = Key;
    RepeatDue = MonotonicMs() + RepeatDelay;
  } else {
    RepeatKeyCode = 0;
  }
}

void WlApplication::RepeatKey(double Now, double& NextDue) {
  if (!RepeatKeyCode) return;
  if (RepeatDue <= Now) {
    const std::uint32_t k = RepeatKeyCode;
    const double next = Now + 1000.0 / RepeatRate;
    KeyEvent(k, true, 0);
    if (RepeatKeyCode == k) RepeatDue = next;
  }
  if (RepeatKeyCode) NextDue = std::min(NextDue, RepeatDue);
}

}  // namespace wayland
}  // namespace plat
