// X11 back end of the windowing platform (window.h): the application and its
// event loop.
// Implements: the display opened and refused at start when it has no GLX or
// no GL-capable visual; the atoms the back end speaks; the application title
// on an unmapped top-level window of its own; the steps of the shared event
// loop (posix_loop: events, timers paced to the display refresh, a poll on
// the connection, once a second the monitors' power, and from its first
// turn the battery); SIGTERM, SIGINT and SIGHUP as a clean Terminate() (the
// signal is kept for the caller to re-raise after its cleanup); a lost
// connection ends the process with one line naming the display, status 1.
// The optional libraries the start loads, loaded ahead on any thread
// (app_x11.h).
// X protocol errors are ignored (a BadWindow for a window that went away is
// expected), never fatal.
// Lacks: keyboard/pointer grabs (input reaches the form through the focus
// only).
// Depends on: Xlib, GLX (the start-up checks), posix_loop, form_base.h,
// gl_x11.cpp.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <GL/glx.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app_x11.h"
#include "x11_private.h"

namespace plat {
namespace x11 {
namespace {

// X errors are expected (windows of other programs vanish at any time) and
// never end the process.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// The server is gone (it ended, or the connection broke): one line in place
// of Xlib's own, and status 1. Nothing is left to clean up on a server that
// is gone; Xlib's state is not to be used again, so the process ends here.
[[noreturn]] void ServerLost(::Display* D, int Err) {
  const char* name = D ? DisplayString(D) : nullptr;
  const std::string why = Err == 0 || Err == EAGAIN || Err == EPIPE || Err == ECONNRESET
                              ? std::string("the connection was closed")
                              : std::string(std::strerror(Err));
  std::fflush(stdout);
  std::fprintf(stderr, "snowmere: lost the X server of display \"%s\" (%s): ending\n", name ? name : "",
               why.c_str());
  std::fflush(stderr);
  _exit(1);
}

// Xlib's fatal-error hook: it must not return.
int LostConnection(::Display* D) { ServerLost(D, errno); }

}  // namespace

using posix::MonotonicMs;

X11Application::X11Application(::Display* D) : Dpy(D) {
  Screen = DefaultScreen(Dpy);
  Root = RootWindow(Dpy, Screen);
  // One round trip for all of them.
  struct Named {
    const char* Name;
    Atom* To;
  };
  const Named atoms[] = {{"_NET_WM_NAME", &NetWmName},
                         {"UTF8_STRING", &Utf8String},
                         {"_NET_WM_STATE", &NetWmState},
                         {"_NET_WM_STATE_ABOVE", &NetWmStateAbove},
                         {"_NET_WM_STATE_FULLSCREEN", &NetWmStateFullscreen},
                         {"_NET_WM_STATE_MAXIMIZED_VERT", &NetWmStateMaxV},
                         {"_NET_WM_STATE_MAXIMIZED_HORZ", &NetWmStateMaxH},
                         {"_NET_WM_PID", &NetWmPid},
                         {"_MOTIF_WM_HINTS", &MotifHints},
                         {"WM_PROTOCOLS", &WmProtocols},
                         {"WM_DELETE_WINDOW", &WmDeleteWindow}};
  constexpr int count = static_cast<int>(sizeof atoms / sizeof atoms[0]);
  char* names[count];
  Atom values[count] = {};
  for (int i = 0; i < count; ++i) names[i] = const_cast<char*>(atoms[i].Name);
  XInternAtoms(Dpy, names, count, False, values);
  for (int i = 0; i < count; ++i) *atoms[i].To = values[i];
  Gl = std::make_unique<X11GLDisplay>(Dpy);
  WatchMonitors();
  UpdateRefreshMs();
  WatchPower();

  // The application's own top-level window: never mapped, carries the title.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  TitleWin = XCreateWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &a);
  SetWindowTitle(TitleWin, "");
  SetOurClass(Dpy, TitleWin);
  XFlush(Dpy);
}

X11Application::~X11Application() {
  if (SaverLock >= 0) close(SaverLock);
  Battery.reset();
  Gl.reset();
  if (TitleWin) XDestroyWindow(Dpy, TitleWin);
  XCloseDisplay(Dpy);
}

void X11Application::SetTitle(const std::string& Utf8) {
  TitleText = Utf8;
  SetWindowTitle(TitleWin, Utf8);
  XFlush(Dpy);
}

int X11Application::Run() {
  if (MainForm && ShowMainForm) MainForm->Show();
  posix::RunEventLoop(ConnectionNumber(Dpy), *this);
  XFlush(Dpy);
  return 0;
}

void X11Application::LoopSignalled(int Sig) {
  Signal = Sig;
  Terminated = true;
}

bool X11Application::LoopDispatch() {
  while (!Done() && XPending(Dpy)) {
    XEvent e;
    XNextEvent(Dpy, &e);
    Dispatch(e);
  }
  return true;
}

void X11Application::LoopTimers(double& NextDue) {
  PollMonitorPower(MonotonicMs(), NextDue);
  for (size_t i = 0; i < Forms.size() && !Done(); ++i) Forms[i]->FireTimers(MonotonicMs(), NextDue);
  if (!BatteryWatched && !Done()) WatchBattery();
}

posix::LoopSteps::Wait X11Application::LoopBeforeWait(short&) {
  XFlush(Dpy);
  return XPending(Dpy) ? Wait::Again : Wait::Poll;
}

bool X11Application::LoopAfterWait(int Ready, short Revents) {
  // The server went away.
  if (Ready > 0 && (Revents & (POLLHUP | POLLERR))) ServerLost(Dpy, 0);
  return true;
}

void X11Application::Dispatch(XEvent& E) {
  if (HandleRootEvent(E)) return;
  HandleWatchEvent(E);
  for (X11Form* f : Forms)
    if (f->Win == E.xany.window) {
      f->HandleEvent(E);
      return;
    }
}

}  // namespace x11

void x11::PreloadLibraries() {
  // Kept for the program's life, as their users keep them; a library that is
  // missing is said by its user when it looks for it.
  for (const char* soname : {x11::kRandrLib, x11::kXineramaLib, x11::kXcursorLib})
    if (!dlopen(soname, RTLD_NOW | RTLD_LOCAL)) dlerror();
}

std::string RawCommandLine() { return std::string(); }

std::unique_ptr<Application> CreateApplication(std::string& Error) {
  XSetErrorHandler(x11::IgnoreXError);
  XSetIOErrorHandler(x11::LostConnection);
  ::Display* d = XOpenDisplay(nullptr);
  if (!d) {
    const char* name = XDisplayName(nullptr);
    Error = std::string("cannot open display \"") + (name ? name : "") + "\"";
    return nullptr;
  }
  // Without OpenGL every frame would be black: refuse at once.
  int glxError = 0, glxEvent = 0;
  if (!glXQueryExtension(d, &glxError, &glxEvent)) {
    Error = std::string("the X server of display \"") + DisplayString(d) +
            "\" has no GLX extension: OpenGL cannot draw there";
    XCloseDisplay(d);
    return nullptr;
  }
  {
    x11::X11GLDisplay probe(d);
    XVisualInfo* vi = probe.ChooseWindowVisual();
    if (!vi) {
      Error = std::string("display \"") + DisplayString(d) +
              "\" has no visual OpenGL can draw into (RGBA, double-buffered, with a depth buffer)";
      XCloseDisplay(d);
      return nullptr;
    }
    XFree(vi);
  }
  if (!posix::InstallTerminationPipe()) {
    Error = "cannot create the signal pipe";
    XCloseDisplay(d);
    return nullptr;
  }
  return std::make_unique<x11::X11Application>(d);
}

}  // namespace plat
