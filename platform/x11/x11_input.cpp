// X11 back end: input of the forms and the pointer's place.
// Implements: key presses as Windows virtual keys (from the unshifted keysym)
// and the Latin-1 character they type; mouse buttons (wheel turns are no
// presses); pointer moves; the cursor position on the root window.
// Lacks: keyboard/pointer grabs, input methods (characters beyond Latin-1),
// key releases.
// Depends on: Xlib, the shared key table (keysyms.h).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "keysyms.h"
#include "x11_private.h"

namespace plat {
namespace x11 {

void X11Form::HandleInput(XEvent& E) {
  switch (E.type) {
    case KeyPress: {
      KeySym sym = XLookupKeysym(&E.xkey, 0);
      Events.KeyDown(posix::VirtualKeyFromKeysym(sym));
      if (Closing) break;
      char buf[8];
      KeySym typed = 0;
      int n = XLookupString(&E.xkey, buf, sizeof buf, &typed, nullptr);
      if (n > 0) {
        unsigned char c = static_cast<unsigned char>(buf[0]);
        // XLookupString gives Latin-1; its code equals the code point.
        Events.CharTyped(c);
      }
      break;
    }
    case ButtonPress: {
      unsigned b = E.xbutton.button;
      if (b >= 4 && b <= 7) break;  // wheel
      MouseButton mb = b == 1 ? MouseButton::Left : b == 3 ? MouseButton::Right : b == 2 ? MouseButton::Middle
                                                                                        : MouseButton::Other;
      Events.MouseDown(mb, E.xbutton.x, E.xbutton.y);
      break;
    }
    case MotionNotify:
      Events.MouseMove(E.xmotion.x, E.xmotion.y);
      break;
    default:
      break;
  }
}

Point X11Application::CursorPos() {
  Window r = 0, c = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned m = 0;
  XQueryPointer(Dpy, Root, &r, &c, &rx, &ry, &wx, &wy, &m);
  return Point{rx, ry};
}

}  // namespace x11
}  // namespace plat
