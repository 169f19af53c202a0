// X11 back end of the windowing platform (window.h): the application with its
// event loop, top-level forms, timers, input translation, window queries and
// SIGTERM handling.
// Implements: borderless, full-screen, stay-on-top, black forms with a hidden
// pointer (Motif hints + _NET_WM_STATE); UTF-8 captions (_NET_WM_NAME and
// WM_NAME); the application title on an unmapped top-level window of its own;
// timers paced to the display refresh (XRandR rate, 60 Hz when unknown);
// SIGTERM/SIGINT/SIGHUP as a clean Terminate() through a self-pipe (the
// signal is kept for the caller to re-raise after its cleanup); a display
// without GLX or without a GL-capable visual refused at start.
// Monitors from XRandR 1.5 (XRRGetMonitors), else Xinerama, else the one
// screen; their scale from Xft.dpi of the resource manager; a change of
// monitors (RRScreenChangeNotify, RRNotify) or of Xft.dpi reported to the
// main form, and a maximized form resized to the new root; a window manager
// asked to stretch the full-screen form over every monitor.
// Lacks: keyboard/pointer grabs (input reaches the form through the focus
// only).
// Never destroys a window it did not create. X protocol errors are ignored
// (a BadWindow for a window that went away is expected), never fatal.
// Depends on: Xlib, XRandR, Xinerama, gl_x11.cpp (GLDisplay over GLX), the shared
// key table (keysyms.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <GL/glx.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "gl_x11.h"
#include "keysyms.h"
#include "posix_loop.h"
#include "window.h"

namespace plat {
namespace {

// X errors are expected (windows of other programs vanish at any time) and
// never end the process; the last one is kept for the synchronous checks.
int g_ErrorCount = 0;
int IgnoreXError(Display*, XErrorEvent*) {
  ++g_ErrorCount;
  return 0;
}

using posix::MonotonicMs;

class X11Application;

class X11Form : public Form {
public:
  X11Form(X11Application& App, const FormStyle& Style, FormEvents& Events);
  ~X11Form() override;

  WindowId Handle() const override { return Win; }
  void SetCaption(const std::string& Utf8) override;
  std::string Caption() const override { return CaptionText; }
  void Show() override;
  Rect ClientRect() const override { return Rect{0, 0, Width, Height}; }
  void SetTimer(int TimerId, unsigned IntervalMs) override;
  void KillTimer(int TimerId) override { Timers.erase(TimerId); }
  void Close() override;
  bool CloseRequested() const override { return Closing; }

  void HandleEvent(XEvent& E);
  // Fires every due timer once; the earliest next deadline into NextDue.
  void FireTimers(double Now, double& NextDue);

  X11Application& App;
  FormEvents& Events;
  FormStyle Style;
  Window Win = 0;
  Colormap Cmap = 0;
  Cursor Blank = 0;
  std::string CaptionText;
  int Width = 0;
  int Height = 0;
  bool Shown = false;
  bool Closing = false;

  struct TimerState {
    double Period = 0;  // ms
    double Due = 0;     // monotonic ms
  };
  std::map<int, TimerState> Timers;
};

class X11Application : public Application {
public:
  X11Application(::Display* D) : Dpy(D) {
    Screen = DefaultScreen(Dpy);
    Root = RootWindow(Dpy, Screen);
    auto atom = [&](const char* n) { return XInternAtom(Dpy, n, False); };
    NetWmName = atom("_NET_WM_NAME");
    Utf8String = atom("UTF8_STRING");
    NetWmState = atom("_NET_WM_STATE");
    NetWmStateAbove = atom("_NET_WM_STATE_ABOVE");
    NetWmStateFullscreen = atom("_NET_WM_STATE_FULLSCREEN");
    NetWmStateMaxV = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    NetWmStateMaxH = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    NetWmPid = atom("_NET_WM_PID");
    MotifHints = atom("_MOTIF_WM_HINTS");
    WmProtocols = atom("WM_PROTOCOLS");
    WmDeleteWindow = atom("WM_DELETE_WINDOW");
    Gl = std::make_unique<x11::X11GLDisplay>(Dpy);
    RefreshMs = 1000.0 / RefreshRate();
    WatchMonitors();

    // The application's own top-level window: never mapped, carries the title.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    TitleWin = XCreateWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &a);
    SetWindowTitle(TitleWin, "");
    SetOurClass(Dpy, TitleWin);
    XFlush(Dpy);
  }

  ~X11Application() override {
    Gl.reset();
    if (TitleWin) XDestroyWindow(Dpy, TitleWin);
    XCloseDisplay(Dpy);
  }

  void SetTitle(const std::string& Utf8) override {
    TitleText = Utf8;
    SetWindowTitle(TitleWin, Utf8);
    XFlush(Dpy);
  }
  std::string Title() const override { return TitleText; }
  void SetShowMainForm(bool Show) override { ShowMainForm = Show; }

  std::unique_ptr<Form> CreateForm(const FormStyle& Style, FormEvents& Events) override {
    auto f = std::make_unique<X11Form>(*this, Style, Events);
    Forms.push_back(f.get());
    if (!MainForm) MainForm = f.get();
    return f;
  }

  int Run() override {
    if (MainForm && ShowMainForm) MainForm->Show();
    while (!Done()) {
      // A termination signal is seen at once, however busy the loop is.
      if (int sig = posix::DrainTerminationPipe()) {
        Signal = sig;
        Terminated = true;
        break;
      }
      while (!Done() && XPending(Dpy)) {
        XEvent e;
        XNextEvent(Dpy, &e);
        Dispatch(e);
      }
      if (Done()) break;
      double next = MonotonicMs() + 1000.0;
      for (size_t i = 0; i < Forms.size() && !Done(); ++i) Forms[i]->FireTimers(MonotonicMs(), next);
      if (Done()) break;
      XFlush(Dpy);
      if (XPending(Dpy)) continue;
      double wait = next - MonotonicMs();
      int timeout = wait <= 0 ? 0 : static_cast<int>(wait + 0.999);
      pollfd fds[2] = {{ConnectionNumber(Dpy), POLLIN, 0}, {posix::TerminationPipeFd(), POLLIN, 0}};
      int n = poll(fds, 2, timeout);
      if (n > 0 && (fds[1].revents & POLLIN)) {
        if (int sig = posix::DrainTerminationPipe()) {
          Signal = sig;
          Terminated = true;
        }
      }
      if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR))) Terminated = true;
    }
    XFlush(Dpy);
    return 0;
  }

  void Terminate() override { Terminated = true; }
  int TerminatingSignal() const override { return Signal; }


  GLDisplay& Display() override { return *Gl; }

  Point CursorPos() override {
    Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned m = 0;
    XQueryPointer(Dpy, Root, &r, &c, &rx, &ry, &wx, &wy, &m);
    return Point{rx, ry};
  }

  bool IsWindowVisible(WindowId Wnd) override {
    XWindowAttributes wa{};
    if (!Wnd || !XGetWindowAttributes(Dpy, static_cast<Window>(Wnd), &wa)) return false;
    return wa.map_state == IsViewable;
  }

  bool IsWindow(WindowId Wnd) override {
    XWindowAttributes wa{};
    return Wnd && XGetWindowAttributes(Dpy, static_cast<Window>(Wnd), &wa) != 0;
  }

  WindowId FindTopLevelWindow(const std::string& Title) override {
    // Children of the root, and one level below them for window managers
    // that put each client into a frame of their own.
    Window r = 0, p = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(Dpy, Root, &r, &p, &kids, &n)) return 0;
    WindowId found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      std::string name;
      if (WindowTitle(kids[i], name)) {
        if (name == Title && IsOurs(kids[i])) found = kids[i];
        continue;
      }
      Window r2 = 0, p2 = 0, *sub = nullptr;
      unsigned m = 0;
      if (XQueryTree(Dpy, kids[i], &r2, &p2, &sub, &m)) {
        for (unsigned j = 0; j < m && !found; ++j)
          if (WindowTitle(sub[j], name) && name == Title && IsOurs(sub[j])) found = sub[j];
        if (sub) XFree(sub);
      }
    }
    if (kids) XFree(kids);
    return found;
  }

  // The window carries this program's WM_CLASS class.
  bool IsOurs(Window W) {
    XClassHint ch{};
    if (!XGetClassHint(Dpy, W, &ch)) return false;
    const bool ours = ch.res_class && std::strcmp(ch.res_class, ClassName) == 0;
    if (ch.res_name) XFree(ch.res_name);
    if (ch.res_class) XFree(ch.res_class);
    return ours;
  }

  // Every window of ours is of this class (WM_CLASS).
  static void SetOurClass(::Display* D, Window W) {
    XClassHint ch{const_cast<char*>("snowmere"), const_cast<char*>(ClassName)};
    XSetClassHint(D, W, &ch);
  }
  static constexpr const char* ClassName = "Snowmere";

  // The title as _NET_WM_NAME (UTF-8) or else WM_NAME; false when it has none.
  bool WindowTitle(Window W, std::string& Out) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Dpy, W, NetWmName, 0, 4096, False, Utf8String, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == Utf8String && format == 8) {
      Out.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
      return true;
    }
    if (data) XFree(data);
    XTextProperty tp{};
    if (XGetWMName(Dpy, W, &tp) && tp.value) {
      if (tp.encoding == XA_STRING) {
        // Latin-1 to UTF-8.
        Out.clear();
        for (unsigned long i = 0; i < tp.nitems; ++i) {
          unsigned char c = tp.value[i];
          if (c < 0x80) {
            Out += static_cast<char>(c);
          } else {
            Out += static_cast<char>(0xC0 | (c >> 6));
            Out += static_cast<char>(0x80 | (c & 0x3F));
          }
        }
      } else {
        Out.assign(reinterpret_cast<char*>(tp.value), tp.nitems);
      }
      XFree(tp.value);
      return true;
    }
    return false;
  }

  void SetWindowTitle(Window W, const std::string& Utf8) {
    XChangeProperty(Dpy, W, NetWmName, Utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Utf8.data()), static_cast<int>(Utf8.size()));
    bool ascii = std::all_of(Utf8.begin(), Utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // WM_NAME: plain STRING when it is ASCII, otherwise UTF8_STRING as most
    // clients of today read it.
    XChangeProperty(Dpy, W, XA_WM_NAME, ascii ? XA_STRING : Utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Utf8.data()), static_cast<int>(Utf8.size()));
  }

  // Monitor changes and the resource manager (Xft.dpi) come as events on
  // the root window.
  void WatchMonitors() {
    int err = 0;
    if (XRRQueryExtension(Dpy, &RREventBase, &err)) {
      int major = 0, minor = 0;
      // Also declares the version we speak: the server answers 1.5
      // requests only to clients that said so.
      if (XRRQueryVersion(Dpy, &major, &minor)) {
        HaveRandr = true;
        HaveRandrMonitors = major > 1 || (major == 1 && minor >= 5);
        XRRSelectInput(Dpy, Root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
      }
    }
    XWindowAttributes wa{};
    XGetWindowAttributes(Dpy, Root, &wa);
    // StructureNotify: the server announces a monitor set or deleted
    // (xrandr --setmonitor) and a new root size by a ConfigureNotify of the
    // root, without any RandR event.
    XSelectInput(Dpy, Root, wa.your_event_mask | PropertyChangeMask | StructureNotifyMask);
    LastScale = DpiScale();
  }

  std::vector<MonitorInfo> Monitors() override {
    std::vector<MonitorInfo> list;
    const double scale = DpiScale();
    if (HaveRandrMonitors) {
      int n = 0;
      XRRMonitorInfo* m = XRRGetMonitors(Dpy, Root, True, &n);
      for (int i = 0; m && i < n; ++i) {
        MonitorInfo mi;
        mi.Bounds = Rect{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
        mi.Primary = m[i].primary != 0;
        mi.Scale = scale;
        if (char* name = XGetAtomName(Dpy, m[i].name)) {
          mi.Name = name;
          XFree(name);
        }
        list.push_back(mi);
      }
      if (m) XRRFreeMonitors(m);
    }
    if (list.empty()) {
      int ev = 0, err = 0, n = 0;
      if (XineramaQueryExtension(Dpy, &ev, &err) && XineramaIsActive(Dpy)) {
        XineramaScreenInfo* s = XineramaQueryScreens(Dpy, &n);
        for (int i = 0; s && i < n; ++i) {
          MonitorInfo mi;
          mi.Bounds = Rect{s[i].x_org, s[i].y_org, s[i].x_org + s[i].width, s[i].y_org + s[i].height};
          mi.Primary = i == 0;  // Xinerama lists the primary first
          mi.Scale = scale;
          list.push_back(mi);
        }
        if (s) XFree(s);
      }
    }
    if (list.empty()) {
      MonitorInfo mi;
      mi.Bounds = Rect{0, 0, DisplayWidth(Dpy, Screen), DisplayHeight(Dpy, Screen)};
      mi.Primary = true;
      mi.Scale = scale;
      list.push_back(mi);
    }
    std::stable_partition(list.begin(), list.end(), [](const MonitorInfo& M) { return M.Primary; });
    return list;
  }

  // Xft.dpi of the resource manager (read afresh: it may change while we
  // run) over 96; 1 when unset or nonsensical.
  double DpiScale() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    double dpi = 0;
    if (XGetWindowProperty(Dpy, Root, XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 8)
      dpi = XftDpi(std::string(reinterpret_cast<char*>(data), count));
    if (data) XFree(data);
    return dpi >= 24 && dpi <= 2400 ? dpi / 96.0 : 1.0;
  }

  // The value of the "Xft.dpi" line of a resource database text; 0 when none.
  static double XftDpi(const std::string& Db) {
    std::size_t pos = 0;
    while (pos < Db.size()) {
      std::size_t end = Db.find('\n', pos);
      if (end == std::string::npos) end = Db.size();
      const std::string line = Db.substr(pos, end - pos);
      pos = end + 1;
      const std::string key = "Xft.dpi:";
      if (line.compare(0, key.size(), key) != 0) continue;
      const char* v = line.c_str() + key.size();
      char* stop = nullptr;
      const double d = std::strtod(v, &stop);
      if (stop != v) return d;
    }
    return 0;
  }

  // An event on the root window: the monitors or the resources changed.
  bool HandleRootEvent(XEvent& E) {
    const bool screenChange = HaveRandr && E.type == RREventBase + RRScreenChangeNotify;
    const bool rootConfigure = E.type == ConfigureNotify && E.xconfigure.window == Root;
    if (screenChange || rootConfigure) {
      if (screenChange) XRRUpdateConfiguration(&E);
      // A maximized form follows the new root size.
      const int w = rootConfigure ? E.xconfigure.width : DisplayWidth(Dpy, Screen);
      const int h = rootConfigure ? E.xconfigure.height : DisplayHeight(Dpy, Screen);
      for (X11Form* f : Forms)
        if (f->Style.Maximized && w > 0 && h > 0 && (f->Width != w || f->Height != h))
          XResizeWindow(Dpy, f->Win, static_cast<unsigned>(w), static_cast<unsigned>(h));
      NotifyMonitorsChanged();
      return true;
    }
    if (HaveRandr && E.type == RREventBase + RRNotify) {
      XRRUpdateConfiguration(&E);
      NotifyMonitorsChanged();
      return true;
    }
    if (E.type == PropertyNotify && E.xproperty.window == Root) {
      if (E.xproperty.atom == XA_RESOURCE_MANAGER) {
        const double scale = DpiScale();
        if (scale != LastScale) {
          LastScale = scale;
          NotifyMonitorsChanged();
        }
      }
      return true;
    }
    return false;
  }

  void NotifyMonitorsChanged();

  // Asks a window manager to stretch the full-screen window over every
  // monitor (it would cover one otherwise): _NET_WM_FULLSCREEN_MONITORS
  // with the topmost, bottommost, leftmost and rightmost Xinerama monitors.
  // Without a window manager nobody reads it and the window keeps the root's
  // size.
  void SpanAllMonitors(Window W) {
    int ev = 0, err = 0, n = 0;
    if (!XineramaQueryExtension(Dpy, &ev, &err) || !XineramaIsActive(Dpy)) return;
    XineramaScreenInfo* s = XineramaQueryScreens(Dpy, &n);
    if (!s) return;
    if (n > 1) {
      long top = 0, bottom = 0, left = 0, right = 0;
      for (int i = 1; i < n; ++i) {
        if (s[i].y_org < s[top].y_org) top = i;
        if (s[i].y_org + s[i].height > s[bottom].y_org + s[bottom].height) bottom = i;
        if (s[i].x_org < s[left].x_org) left = i;
        if (s[i].x_org + s[i].width > s[right].x_org + s[right].width) right = i;
      }
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = W;
      e.xclient.message_type = XInternAtom(Dpy, "_NET_WM_FULLSCREEN_MONITORS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = top;
      e.xclient.data.l[1] = bottom;
      e.xclient.data.l[2] = left;
      e.xclient.data.l[3] = right;
      e.xclient.data.l[4] = 1;  // a normal application
      XSendEvent(Dpy, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    XFree(s);
  }

  double RefreshRate() {
    int ev = 0, err = 0;
    double hz = 0;
    if (XRRQueryExtension(Dpy, &ev, &err)) {
      XRRScreenConfiguration* sc = XRRGetScreenInfo(Dpy, Root);
      if (sc) {
        hz = XRRConfigCurrentRate(sc);
        XRRFreeScreenConfigInfo(sc);
      }
    }
    return hz >= 1 && hz <= 1000 ? hz : 60.0;
  }

  void Dispatch(XEvent& E) {
    if (HandleRootEvent(E)) return;
    for (X11Form* f : Forms)
      if (f->Win == E.xany.window) {
        f->HandleEvent(E);
        return;
      }
  }

  void FormGone(X11Form* F) {
    Forms.erase(std::remove(Forms.begin(), Forms.end(), F), Forms.end());
    if (MainForm == F) {
      MainForm = nullptr;
      Terminated = true;
    }
  }

  bool Done() const { return Terminated || (MainForm && MainForm->Closing); }

  ::Display* Dpy;
  int Screen = 0;
  Window Root = 0;
  Window TitleWin = 0;
  Atom NetWmName, Utf8String, NetWmState, NetWmStateAbove, NetWmStateFullscreen, NetWmStateMaxV, NetWmStateMaxH,
      NetWmPid, MotifHints, WmProtocols, WmDeleteWindow;
  std::unique_ptr<x11::X11GLDisplay> Gl;
  double RefreshMs = 1000.0 / 60;
  int RREventBase = 0;
  bool HaveRandr = false;
  bool HaveRandrMonitors = false;
  double LastScale = 0;
  std::string TitleText;
  bool ShowMainForm = true;
  bool Terminated = false;
  int Signal = 0;
  std::vector<X11Form*> Forms;
  X11Form* MainForm = nullptr;
};

void X11Application::NotifyMonitorsChanged() {
  if (MainForm && !MainForm->Closing) MainForm->Events.MonitorsChanged();
}

X11Form::X11Form(X11Application& A, const FormStyle& S, FormEvents& E) : App(A), Events(E), Style(S) {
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
  TimerState t;
  t.Period = std::max(static_cast<double>(IntervalMs), App.RefreshMs);
  t.Due = MonotonicMs() + t.Period;
  Timers[TimerId] = t;
}

void X11Form::Close() {
  Closing = true;
}

void X11Form::FireTimers(double Now, double& NextDue) {
  // Ids first: a handler may start or stop timers.
  std::vector<int> ids;
  for (auto& kv : Timers) ids.push_back(kv.first);
  for (int id : ids) {
    if (Closing && this == App.MainForm) return;
    auto it = Timers.find(id);
    if (it == Timers.end()) continue;
    if (it->second.Due <= Now) {
      // Keep the cadence; when behind, one tick is pending, never more.
      it->second.Due = std::max(it->second.Due + it->second.Period, Now);
      Events.Timer(id);
      Now = MonotonicMs();
    }
  }
  for (auto& kv : Timers) NextDue = std::min(NextDue, kv.second.Due);
}

void X11Form::HandleEvent(XEvent& E) {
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
      break;
  }
}

}  // namespace

std::string RawCommandLine() { return std::string(); }

std::unique_ptr<Application> CreateApplication(std::string& Error) {
  XSetErrorHandler(IgnoreXError);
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
  return std::make_unique<X11Application>(d);
}

}  // namespace plat
