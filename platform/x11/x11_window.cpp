// X11 back end: the forms' top-level windows.
// Implements: borderless, full-screen, stay-on-top, black forms with a hidden
// pointer (Motif hints + _NET_WM_STATE, a blank cursor); the GL visual
// chosen at creation; UTF-8 captions; WM_DELETE_WINDOW as a close request;
// _NET_WM_PID; the first Resize when shown and one for every new size;
// the keyboard focus taken when mapped (nobody else gives it without a
// window manager); timers paced to the display refresh (timer_queue.h);
// window existence and visibility for any window id.
// Never destroys a window it did not create.
// Lacks: minimising, moving, or sizing by the program (a form is the root's
// size or 640x480).
// Depends on: Xlib, posix_loop (the clock), gl_x11.cpp (the visual).
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>


#include "x11_private.h"

namespace plat {
namespace x11 {

using posix::MonotonicMs;

X11Form::X11Form(X11Application& A, const FormStyle& S, FormEvents& E) : FormBase(S, E), App(A) {
  ::Display* d = App.Dpy;
  XVisualInfo* vi = App.Gl->ChooseWindowVisual();
  Visual* visual = vi ? vi->visual : DefaultVisual(d, App.Screen);
  int depth = vi ? vi->depth : DefaultDepth(d, App.Screen);
  Cmap = XCreateColormap(d, App.Root, visual, AllocNone);
  if (S.Maximized) {
    Width = DisplayWidth(d, App.Screen);
    Height = DisplayHeight(d, App.Screen);
  } else {
    Width = 640;
    Height = 480;
  }
  XSetWindowAttributes a{};
  a.colormap = Cmap;
  a.background_pixel = S.Black ? 0 : WhitePixel(d, App.Screen);
  a.border_pixel = 0;
  a.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask;
  Win = XCreateWindow(d, App.Root, 0, 0, static_cast<unsigned>(Width), static_cast<unsigned>(Height), 0, depth,
                      InputOutput, visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &a);
  if (vi) XFree(vi);
  App.Gl->AddOwnWindow(Win);

  X11Application::SetOurClass(d, Win);
  XSetWMProtocols(d, Win, &App.WmDeleteWindow, 1);
  long pid = static_cast<long>(getpid());
  XChangeProperty(d, Win, App.NetWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  if (S.Borderless) {
    // flags = decorations, decorations = none.
    long hints[5] = {2, 0, 0, 0, 0};
    XChangeProperty(d, Win, App.MotifHints, App.MotifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
  }
  std::vector<Atom> state;
  if (S.StayOnTop) state.push_back(App.NetWmStateAbove);
  if (S.Maximized) {
    if (S.Borderless) {
      state.push_back(App.NetWmStateFullscreen);
    } else {
      state.push_back(App.NetWmStateMaxV);
      state.push_back(App.NetWmStateMaxH);
    }
  }
  if (!state.empty())
    XChangeProperty(d, Win, App.NetWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state.data()), static_cast<int>(state.size()));
  if (S.HideCursor) {
    static const char zero[1] = {0};
    Pixmap p = XCreateBitmapFromData(d, Win, zero, 1, 1);
    XColor black{};
    Blank = XCreatePixmapCursor(d, p, p, &black, &black, 0, 0);
    XFreePixmap(d, p);
    XDefineCursor(d, Win, Blank);
  }
  SetCaption(S.Caption);
}

X11Form::~X11Form() {
  ::Display* d = App.Dpy;
  App.FormGone(this);
  App.Gl->RemoveOwnWindow(Win);
  XDestroyWindow(d, Win);
  if (Blank) XFreeCursor(d, Blank);
  XFreeColormap(d, Cmap);
  XFlush(d);
}

void X11Form::SetCaption(const std::string& Utf8) {
  CaptionText = Utf8;
  App.SetWindowTitle(Win, Utf8);
}

void X11Form::Show() {
  if (Shown) return;
  Shown = true;
  XMapRaised(App.Dpy, Win);
  if (Style.Maximized && Style.Borderless) App.SpanAllMonitors(Win);
  XFlush(App.Dpy);
  // The first sizing of the shown form.
  Events.Resize(Width, Height);
}

void X11Form::SetTimer(int TimerId, unsigned IntervalMs) {
  Timers.Set(TimerId, IntervalMs, App.RefreshMs, MonotonicMs());
}

void X11Form::Close() {
  Closing = true;
}

void X11Form::FireTimers(double Now, double& NextDue) {
  // The main form asked to close: no more ticks, the loop ends.
  const bool all = Timers.Round(
      Now, [this] { return Closing && this == App.MainForm; }, [this](int Id) { Events.Timer(Id); }, MonotonicMs);
  if (all) Timers.Earliest(NextDue);
}

void X11Form::HandleEvent(XEvent& E) {
  switch (E.type) {
    case ConfigureNotify:
      if (E.xconfigure.width != Width || E.xconfigure.height != Height) {
        Width = E.xconfigure.width;
        Height = E.xconfigure.height;
        if (Shown) Events.Resize(Width, Height);
      }
      break;
    case MapNotify:
      // Without a window manager nobody else gives the form the keyboard.
      XSetInputFocus(App.Dpy, Win, RevertToParent, CurrentTime);
      break;
    case ClientMessage:
      if (E.xclient.message_type == App.WmProtocols &&
          static_cast<Atom>(E.xclient.data.l[0]) == App.WmDeleteWindow)
        Close();
      break;
    default:
      HandleInput(E);
      break;
  }
}

bool X11Application::IsWindowVisible(WindowId Wnd) {
  XWindowAttributes wa{};
  if (!Wnd || !XGetWindowAttributes(Dpy, static_cast<Window>(Wnd), &wa)) return false;
  return wa.map_state == IsViewable;
}

bool X11Application::IsWindow(WindowId Wnd) {
  XWindowAttributes wa{};
  return Wnd && XGetWindowAttributes(Dpy, static_cast<Window>(Wnd), &wa) != 0;
}

}  // namespace x11
}  // namespace plat
