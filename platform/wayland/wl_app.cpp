// Wayland back end: the application. Connects to the compositor that
// WAYLAND_DISPLAY names, or takes over the connection a parent hands over in
// WAYLAND_SOCKET (a lock screen running its background program), binds its
// globals (compositor, shm, xdg-shell, xdg-output, layer shell, output power,
// foreign toplevels, keyboard-shortcuts-inhibit, the seat, the outputs; a
// wallpaper needs neither seat nor xdg-shell) and sets up EGL and the signal
// pipe. A compositor that goes away ends Run() with one line on stderr and
// status 1; a wallpaper whose connection is closed ends quietly with status
// 0, as the program that handed it over expects.
// Lacks: preview and host windows (those are X11 windows).
// Depends on: wayland-client, the xdg-shell, xdg-output, wlr-layer-shell and
// keyboard-shortcuts-inhibit protocol code, posix_loop; wl_context.cpp (EGL),
// wl_loop.cpp (Run).
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

void XdgPing(void*, xdg_wm_base* B, std::uint32_t Serial) { xdg_wm_base_pong(B, Serial); }
const xdg_wm_base_listener WmBaseListener = {XdgPing};

void RegGlobal(void* D, wl_registry* R, std::uint32_t Name, const char* Iface, std::uint32_t Version) {
  WlApplication& a = AppOf(D);
  auto bind = [&](const wl_interface* I, std::uint32_t Max) {
    return wl_registry_bind(R, Name, I, std::min(Version, Max));
  };
  if (std::strcmp(Iface, wl_compositor_interface.name) == 0) {
    a.Compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(Iface, wl_shm_interface.name) == 0) {
    a.Shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(Iface, xdg_wm_base_interface.name) == 0) {
    a.WmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(a.WmBase, &WmBaseListener, nullptr);
  } else if (std::strcmp(Iface, zxdg_output_manager_v1_interface.name) == 0) {
    a.XdgOutputs = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    for (Output* o : a.Outputs)
      if (!o->Xdg) {
        o->Xdg = zxdg_output_manager_v1_get_xdg_output(a.XdgOutputs, o->Wl);
        zxdg_output_v1_add_listener(o->Xdg, &XdgOutputListener, o);
      }
  } else if (std::strcmp(Iface, zwlr_layer_shell_v1_interface.name) == 0) {
    a.LayerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 1));
  } else if (std::strcmp(Iface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0) {
    a.ShortcutsInhibit = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(
        bind(&zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
  } else if (std::strcmp(Iface, zwlr_output_power_manager_v1_interface.name) == 0 && !a.PowerManager) {
    a.PowerManager = static_cast<zwlr_output_power_manager_v1*>(bind(&zwlr_output_power_manager_v1_interface, 1));
    for (Output* o : a.Outputs) a.WatchPower(*o);
  } else if (std::strcmp(Iface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !a.ToplevelManager) {
    // Only a wallpaper asks what covers it; version 2 and up tell full-screen
    // windows.
    if (a.Opt.Wallpaper && Version >= 2) {
      a.ToplevelManager =
          static_cast<zwlr_foreign_toplevel_manager_v1*>(bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
      zwlr_foreign_toplevel_manager_v1_add_listener(a.ToplevelManager, &ToplevelManagerListener, &a);
    }
  } else if (std::strcmp(Iface, wl_seat_interface.name) == 0 && !a.Seat) {
    a.Seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(a.Seat, &SeatListener, &a);
  } else if (std::strcmp(Iface, wl_output_interface.name) == 0) {
    auto* o = new Output;
    o->App = &a;
    o->Global = Name;
    o->Wl = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    wl_output_add_listener(o->Wl, &OutputListener, o);
    if (a.XdgOutputs) {
      o->Xdg = zxdg_output_manager_v1_get_xdg_output(a.XdgOutputs, o->Wl);
      zxdg_output_v1_add_listener(o->Xdg, &XdgOutputListener, o);
    }
    a.WatchPower(*o);
    a.Outputs.push_back(o);
  }
}
void RegGlobalRemove(void* D, wl_registry*, std::uint32_t Name) {
  WlApplication& a = AppOf(D);
  for (Output* o : a.Outputs)
    if (o->Global == Name) {
      a.OutputGone(o);
      return;
    }
}
const wl_registry_listener RegistryListener = {RegGlobal, RegGlobalRemove};

void SyncDone(void* D, wl_callback*, std::uint32_t) { *static_cast<bool*>(D) = true; }
const wl_callback_listener SyncListener = {SyncDone};

// A roundtrip that gives up at DeadlineMs (monotonic): a socket that accepts
// but never answers must not hold the start forever. 1 when answered, 0 when
// the time ran out, -1 when the connection failed.
int RoundtripBy(wl_display* D, double DeadlineMs) {
  bool done = false;
  wl_callback* cb = wl_display_sync(D);
  wl_callback_add_listener(cb, &SyncListener, &done);
  int rc = 1;
  while (!done) {
    if (wl_display_prepare_read(D) != 0) {
      if (wl_display_dispatch_pending(D) < 0) rc = -1;
      if (rc < 0) break;
      continue;
    }
    if (wl_display_flush(D) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(D);
      rc = -1;
      break;
    }
    pollfd p{wl_display_get_fd(D), POLLIN, 0};
    const double left = DeadlineMs - MonotonicMs();
    const int r = left > 0 ? poll(&p, 1, static_cast<int>(left) + 1) : 0;
    if (r < 0 && errno == EINTR) {
      wl_display_cancel_read(D);
      continue;
    }
    if (r <= 0) {
      wl_display_cancel_read(D);
      rc = r == 0 ? 0 : -1;
      break;
    }
    if (wl_display_read_events(D) < 0 || wl_display_dispatch_pending(D) < 0) {
      rc = -1;
      break;
    }
  }
  wl_callback_destroy(cb);
  return rc;
}

// How long the compositor may take to answer the first requests: far above
// the few milliseconds it normally takes, even on a loaded machine.
constexpr int AnswerWithinMs = 5000;

}  // namespace

// As libwayland looks: an absolute WAYLAND_DISPLAY, else that name (default
// wayland-0) in XDG_RUNTIME_DIR.
void FindSocket(std::string& Path, std::string& Why) {
  Path.clear();
  Why.clear();
  if (const char* fd = std::getenv("WAYLAND_SOCKET")) {
    // libwayland would fail without a word on a bad value.
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(fd, &end, 10);
    struct stat st{};
    if (!*fd || *end || errno || n < 0 || n > 0x7fffffff)
      Why = std::string("WAYLAND_SOCKET \"") + fd + "\" is not a file descriptor number";
    else if (fstat(static_cast<int>(n), &st) != 0)
      Why = "WAYLAND_SOCKET names file descriptor " + std::string(fd) + ", which is not open";
    else if (!S_ISSOCK(st.st_mode))
      Why = "WAYLAND_SOCKET names file descriptor " + std::string(fd) + ", which is not a socket";
    return;
  }
  const char* env = std::getenv("WAYLAND_DISPLAY");
  if (env && !*env) {
    Why = "WAYLAND_DISPLAY is empty";
    return;
  }
  const std::string name = env ? env : "wayland-0";
  std::string dir;
  if (name[0] == '/') {
    Path = name;
  } else {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (!run || !*run) {
      Why = "XDG_RUNTIME_DIR is not set, so the socket \"" + name + "\" cannot be found";
      return;
    }
    if (run[0] != '/') {
      Why = std::string("XDG_RUNTIME_DIR \"") + run + "\" is not an absolute path";
      return;
    }
    dir = run;
    Path = dir + "/" + name;
  }
  struct stat st{};
  if (stat(Path.c_str(), &st) != 0) {
    const int err = errno;
    struct stat ds{};
    if (!dir.empty() && err == ENOENT && stat(dir.c_str(), &ds) != 0)
      Why = "XDG_RUNTIME_DIR \"" + dir + "\" does not exist";
    else
      Why = err == ENOENT ? "no such socket" : std::strerror(err);
  } else if (S_ISDIR(st.st_mode)) {
    Why = "a directory, not a socket";
  } else if (S_ISREG(st.st_mode)) {
    Why = "a plain file, not a socket";
  } else if (!S_ISSOCK(st.st_mode)) {
    Why = "not a socket";
  }
}

WlApplication::~WlApplication() {
  DropBackdrops();
  if (SwayEvents >= 0) close(SwayEvents);
  if (TitleLock >= 0) close(TitleLock);
  if (SaverLock >= 0) close(SaverLock);
  Gl.reset();
  if (Egl != EGL_NO_DISPLAY) {
    EglCalls().eglMakeCurrent(Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EglCalls().eglTerminate(Egl);
  }
  if (KeyState) XkbCalls()->xkb_state_unref(KeyState);
  if (Keymap) XkbCalls()->xkb_keymap_unref(Keymap);
  if (Xkb) XkbCalls()->xkb_context_unref(Xkb);
  if (Keyboard) wl_keyboard_destroy(Keyboard);
  if (Pointer) wl_pointer_destroy(Pointer);
  if (Seat) wl_seat_destroy(Seat);
  for (Toplevel* t : Toplevels) {
    zwlr_foreign_toplevel_handle_v1_destroy(t->Handle);
    delete t;
  }
  if (ToplevelManager) zwlr_foreign_toplevel_manager_v1_destroy(ToplevelManager);
  for (Output* o : Outputs) {
    UnwatchPower(*o);
    if (o->Xdg) zxdg_output_v1_destroy(o->Xdg);
    wl_output_destroy(o->Wl);
    delete o;
  }
  if (PowerManager) zwlr_output_power_manager_v1_destroy(PowerManager);
  if (XdgOutputs) zxdg_output_manager_v1_destroy(XdgOutputs);
  if (LayerShell) zwlr_layer_shell_v1_destroy(LayerShell);
  if (ShortcutsInhibit) zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(ShortcutsInhibit);
  if (WmBase) xdg_wm_base_destroy(WmBase);
  if (Shm) wl_shm_destroy(Shm);
  if (Compositor) wl_compositor_destroy(Compositor);
  if (Registry) wl_registry_destroy(Registry);
  wl_display_disconnect(Dpy);
}

bool WlApplication::Init(std::string& Error, Outcome& Result) {
  Result = Outcome::Failed;
  const std::string where = Where();
  // Before the first roundtrip: the seat's keymap may come with it.
  if (const XkbApi* K = XkbCalls()) Xkb = K->xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  Registry = wl_display_get_registry(Dpy);
  wl_registry_add_listener(Registry, &RegistryListener, this);
  // Globals, then their first events (outputs, seat), then xdg-output's.
  const double deadline = MonotonicMs() + AnswerWithinMs;
  for (int i = 0; i < 3; ++i) {
    const int rc = RoundtripBy(Dpy, deadline);
    if (rc < 0) {
      Error = where + " closed the connection";
      return false;
    }
    if (rc == 0) {
      Error = where + " accepted the connection but did not answer within " + std::to_string(AnswerWithinMs / 1000) +
              " s";
      Result = Outcome::NoCompositor;
      return false;
    }
  }
  if (!Compositor || !Shm) {
    Error = where + " offers no wl_compositor or wl_shm";
    return false;
  }
  if (Opt.Wallpaper && !LayerShell) {
    Error = where + " offers no layer shell (zwlr_layer_shell_v1): a wallpaper cannot be placed";
    Result = Outcome::NoLayerShell;
    return false;
  }
  if (!Opt.Wallpaper && !WmBase) {
    Error = where + " offers no xdg-shell (xdg_wm_base): no window can be shown";
    return false;
  }
  if (Opt.Wallpaper) {
    // Something on every output at once: a lock screen waits only briefly.
    ShowBackdrops();
    if (RoundtripBy(Dpy, MonotonicMs() + AnswerWithinMs) > 0) wl_display_flush(Dpy);
  }
  if (!InitEgl(where, Error)) return false;

  if (!posix::InstallTerminationPipe()) {
    Error = "cannot create the signal pipe";
    return false;
  }
  SwayStart();
  Result = Outcome::Ok;
  return true;
}

std::string WlApplication::Where() const {
  return SocketPath.empty() ? std::string("the Wayland compositor handed over in WAYLAND_SOCKET")
                            : "the Wayland compositor at " + SocketPath;
}

bool WlApplication::CheckConnection(int Errno) {
  if (Lost) return false;
  // A failed write (EPIPE) is not recorded as the display's error.
  int err = wl_display_get_error(Dpy);
  if (!err) err = Errno;
  if (!err) return true;
  Lost = true;
  // A lock screen ends its background program by closing the connection:
  // for a wallpaper that is the ordinary end, not a failure.
  if (Opt.Wallpaper && (err == EPIPE || err == ECONNRESET)) {
    Closed = true;
    return false;
  }
  std::string why;
  const wl_interface* iface = nullptr;
  std::uint32_t id = 0;
  if (err == EPROTO) {
    const std::uint32_t code = wl_display_get_protocol_error(Dpy, &iface, &id);
    why = "a protocol error (" + std::string(iface ? iface->name : "?") + " " + std::to_string(code) + ")";
  } else {
    why = std::strerror(err);
  }
  std::fprintf(stderr, "snowmere: lost %s (%s): ending\n", Where().c_str(), why.c_str());
  return false;
}

std::unique_ptr<Application> CreateApplication(const Options& O, std::string& Error, Outcome& Result) {
  // Checked first: libwayland would only fail, or print a line of its own.
  std::string path, why;
  FindSocket(path, why);
  const std::string at = path.empty() ? "the Wayland compositor handed over in WAYLAND_SOCKET"
                                      : "the Wayland compositor at " + path;
  Result = Outcome::NoCompositor;
  if (!why.empty()) {
    Error = "cannot connect to " + at + ": " + why;
    return nullptr;
  }
  wl_display* d = wl_display_connect(nullptr);
  if (!d) {
    const int err = errno;
    Error = "cannot connect to " + at + ": " +
            (err == ECONNREFUSED ? std::string("nothing listens there") : std::string(std::strerror(err)));
    return nullptr;
  }
  auto app = std::make_unique<WlApplication>(d, O);
  app->SocketPath = path;
  if (!app->Init(Error, Result)) return nullptr;
  return app;
}

}  // namespace wayland
}  // namespace plat
