// Wayland back end of the windowing platform (window.h) and of the GL surface
// interface (gl_surface.h): the application with its event loop, forms,
// timers, input, outputs and EGL surfaces.
// Implements: a maximized form as one full-screen xdg_toplevel per output (or,
// as a wallpaper, one wlr-layer-shell background surface per output with an
// empty input region), each surface its own WindowId; other forms as one
// ordinary toplevel; buffer scale from wl_output.scale; the pointer hidden
// over forms that ask for it; keys through xkbcommon (virtual-key codes,
// typed characters, client-side auto-repeat); the pointer position in
// desktop coordinates (output's logical position + surface position);
// Monitors() from wl_output / xdg-output; the frame timer paced by frame
// callbacks (a tick per callback; an output that sends none, being off or
// covered, gets no frames, and the world is not stepped); other timers from
// the clock; SIGTERM/SIGINT/SIGHUP as Terminate() through a self-pipe; a
// compositor that goes away ends Run() with one line on stderr and status 1.
// Desktop OpenGL (compatibility) contexts through EGL on wl_egl_window.
// Text through FreeType, as on X11.
// FindTopLevelWindow knows only this program's own instances of the session:
// the application title is held as a lock file in XDG_RUNTIME_DIR, since a
// Wayland client cannot see other clients' windows.
// Lacks: preview and host windows (those are X11 windows); decorations of a
// windowed form are the compositor's.
// Depends on: wayland-client, wayland-egl, EGL, xkbcommon, the xdg-shell,
// xdg-output and wlr-layer-shell protocol code, snowmere_freetype.
#include "app_wayland.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <EGL/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "keymap_wayland.h"
#include "posix_loop.h"
#include "text_raster.h"
#include "wlr-layer-shell-protocol.h"
#include "xdg-output-protocol.h"
#include "xdg-shell-protocol.h"

namespace plat {
namespace wayland {
namespace {

using posix::MonotonicMs;

constexpr int BtnLeft = 0x110, BtnRight = 0x111, BtnMiddle = 0x112;  // linux/input-event-codes.h

class WlApplication;
class WlForm;

struct Output {
  WlApplication* App = nullptr;
  std::uint32_t Global = 0;
  wl_output* Wl = nullptr;
  zxdg_output_v1* Xdg = nullptr;
  int X = 0, Y = 0;                  // logical position (xdg-output, else wl_output.geometry)
  int LogicalW = 0, LogicalH = 0;    // xdg-output; 0 when unknown
  int ModeW = 0, ModeH = 0;          // current mode, device pixels
  int Scale = 1;
  std::string Name;
  bool Announced = false;  // its first "done" has been handled
  int Width() const { return LogicalW > 0 ? LogicalW : ModeW / std::max(1, Scale); }
  int Height() const { return LogicalH > 0 ? LogicalH : ModeH / std::max(1, Scale); }
};

// One wl_surface of a form: a full-screen toplevel on one output, a
// background layer surface on one output, or an ordinary toplevel.
struct View {
  WindowId Id = 0;
  WlForm* Form = nullptr;
  Output* Out = nullptr;  // null: an ordinary window, or its output went away
  wl_surface* Surf = nullptr;
  xdg_surface* XdgSurf = nullptr;
  xdg_toplevel* Top = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  wl_egl_window* EglWin = nullptr;
  EGLSurface EglSurf = EGL_NO_SURFACE;
  wl_callback* Frame = nullptr;  // a frame callback asked for and not yet done
  wl_buffer* Black = nullptr;
  int W = 0, H = 0;  // logical size
  int Scale = 1;
  bool Configured = false;
  bool Mapped = false;
  bool Attached() const { return Surf != nullptr; }
  int PixelW() const { return W * Scale; }
  int PixelH() const { return H * Scale; }
};

class WlForm : public Form {
public:
  WlForm(WlApplication& App, const FormStyle& Style, FormEvents& Events);
  ~WlForm() override;

  WindowId Handle() const override { return MainId; }
  void SetCaption(const std::string& Utf8) override;
  std::string Caption() const override { return CaptionText; }
  void Show() override;
  Rect ClientRect() const override;
  void SetTimer(int TimerId, unsigned IntervalMs) override;
  void KillTimer(int TimerId) override { Timers.erase(TimerId); }
  void Close() override { Closing = true; }
  bool CloseRequested() const override { return Closing; }

  View* MainView() const;
  // Fires every due timer once; the earliest next deadline into NextDue.
  void FireTimers(double Now, double& NextDue);
  // A frame callback of one of this form's surfaces came.
  void FrameDone() { FramePending = true; }

  WlApplication& App;
  FormEvents& Events;
  FormStyle Style;
  std::string CaptionText;
  WindowId MainId = 0;
  std::vector<View*> Views;
  bool Shown = false;
  bool Closing = false;
  bool FramePending = false;
  int LastW = 0, LastH = 0;  // the client size last told by Resize

  struct TimerState {
    double Period = 0;  // ms
    double Due = 0;     // monotonic ms
    bool Frame = false;  // paced by frame callbacks
  };
  std::map<int, TimerState> Timers;
};

class WlApplication : public Application {
public:
  WlApplication(wl_display* D, const Options& O) : Dpy(D), Opt(O) {}
  ~WlApplication() override;

  // Connects the globals, EGL and the signal pipe; false with Error set.
  bool Init(std::string& Error, Outcome& Result);

  void SetTitle(const std::string& Utf8) override;
  std::string Title() const override { return TitleText; }
  void SetShowMainForm(bool Show) override { ShowMainForm = Show; }
  std::unique_ptr<Form> CreateForm(const FormStyle& Style, FormEvents& Events) override {
    auto f = std::make_unique<WlForm>(*this, Style, Events);
    Forms.push_back(f.get());
    if (!MainForm) MainForm = f.get();
    return f;
  }
  int Run() override;
  void Terminate() override { Terminated = true; }
  int TerminatingSignal() const override { return Signal; }
  GLDisplay& Display() override { return *Gl; }
  Point CursorPos() override { return Cursor; }
  std::vector<MonitorInfo> Monitors() override;
  bool IsWindowVisible(WindowId Wnd) override {
    View* v = FindView(Wnd);
    return v && v->Form->Shown;
  }
  bool IsWindow(WindowId Wnd) override { return FindView(Wnd) != nullptr; }
  WindowId FindTopLevelWindow(const std::string& Title) override;

  View* FindView(WindowId Id) const {
    auto it = ViewsById.find(Id);
    return it == ViewsById.end() ? nullptr : it->second;
  }
  View* ViewOfSurface(wl_surface* S) const {
    if (!S) return nullptr;
    for (auto& kv : ViewsById)
      if (kv.second->Surf == S) return kv.second;
    return nullptr;
  }

  // Views.
  View* NewView(WlForm& F, Output* Out);
  void AttachView(View& V, Output* Out);  // makes the surface and its role
  void DetachView(View& V);               // drops them; the id stays
  void DestroyView(View* V);
  void MapBlack(View& V);
  void Configured(View& V, int W, int H);
  void RequestFrame(View& V);
  void ReleaseCurrentIfOn(EGLSurface S);

  // Outputs.
  void OutputDone(Output& O);
  void OutputGone(Output* O);

  bool Done() const { return Terminated || Lost || (MainForm && MainForm->Closing); }
  void FormGone(WlForm* F) {
    Forms.erase(std::remove(Forms.begin(), Forms.end(), F), Forms.end());
    if (KeyFocus == F) {
      KeyFocus = nullptr;
      RepeatKeyCode = 0;
    }
    if (MainForm == F) {
      MainForm = nullptr;
      Terminated = true;
    }
  }
  // The connection is unusable: remember why, once.
  bool CheckConnection(int Errno = 0);
  void Roundtrip() {
    if (wl_display_roundtrip(Dpy) < 0) CheckConnection();
  }

  // Dispatches until the pointer is over one of our surfaces, or TimeoutMs.
  void WaitForPointer(int TimeoutMs);

  // Input.
  void KeyEvent(std::uint32_t Key, bool Pressed, std::uint32_t Time);
  void RepeatKey(double Now, double& NextDue);

  wl_display* Dpy;
  Options Opt;
  wl_registry* Registry = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  xdg_wm_base* WmBase = nullptr;
  zxdg_output_manager_v1* XdgOutputs = nullptr;
  zwlr_layer_shell_v1* LayerShell = nullptr;
  wl_seat* Seat = nullptr;
  wl_keyboard* Keyboard = nullptr;
  wl_pointer* Pointer = nullptr;
  std::vector<Output*> Outputs;

  EGLDisplay Egl = EGL_NO_DISPLAY;
  EGLConfig Config = nullptr;
  std::unique_ptr<GLDisplay> Gl;

  xkb_context* Xkb = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* KeyState = nullptr;
  WlForm* KeyFocus = nullptr;
  View* PointerFocus = nullptr;
  int RepeatRate = 25, RepeatDelay = 600;  // per second, ms
  std::uint32_t RepeatKeyCode = 0;
  double RepeatDue = 0;
  Point Cursor;

  std::map<WindowId, View*> ViewsById;
  WindowId NextId = 0x1000;
  std::vector<WlForm*> Forms;
  WlForm* MainForm = nullptr;
  double RefreshMs = 1000.0 / 60;
  std::string TitleText;
  int TitleLock = -1;
  bool ShowMainForm = true;
  bool Terminated = false;
  bool Lost = false;
  int Signal = 0;
};

// ---------------------------------------------------------------------------
// GL surfaces

class WlSurface : public GLSurface {
public:
  WlSurface(WlApplication& A, WindowId W) : App(A), Wnd(W) {}
  WindowId Window() const override { return Wnd; }
  int ChoosePixelFormat(const PixelFormatRequest&) override { return App.Config ? 1 : 0; }
  bool SetPixelFormat(int Format, const PixelFormatRequest&) override { return Format == 1; }
  GLContextId CreateContext() override {
    if (!App.Config) return 0;
    eglBindAPI(EGL_OPENGL_API);
    EGLContext c = eglCreateContext(App.Egl, App.Config, EGL_NO_CONTEXT, nullptr);
    return c == EGL_NO_CONTEXT ? 0 : reinterpret_cast<GLContextId>(c);
  }
  bool MakeCurrent(GLContextId Context) override {
    Current = Context;
    if (!Context) {
      Bound = EGL_NO_SURFACE;
      return eglMakeCurrent(App.Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    return Bind();
  }
  void DeleteContext(GLContextId Context) override {
    if (Context) eglDestroyContext(App.Egl, reinterpret_cast<EGLContext>(Context));
  }
  void SwapBuffers() override {
    View* v = App.FindView(Wnd);
    // Nothing is attached before the compositor has configured the surface
    // (a protocol error otherwise): a new output's first frames go nowhere.
    if (!v || !Current || v->EglSurf == EGL_NO_SURFACE || !v->Configured) return;
    if (Bound != v->EglSurf) {
      // The view got a new surface (its output came back): this frame went
      // nowhere; the next one is drawn there.
      Bind();
      return;
    }
    App.RequestFrame(*v);
    eglSwapBuffers(App.Egl, v->EglSurf);
    v->Mapped = true;
  }
  Rect WindowRect() const override {
    View* v = App.FindView(Wnd);
    if (!v) return Rect{};
    const int x = v->Out ? v->Out->X : 0, y = v->Out ? v->Out->Y : 0;
    return Rect{x, y, x + v->PixelW(), y + v->PixelH()};
  }
  Rect ClientRect() const override {
    View* v = App.FindView(Wnd);
    return v ? Rect{0, 0, v->PixelW(), v->PixelH()} : Rect{};
  }
  void Invalidate() override {}
  bool RasterizeText(const std::string& FontName, int PointSize, const std::string& Utf8, TextBitmap& Out) override {
    return RasterizeTextFT(FontName, PointSize, Utf8, Out, 96.0);
  }

private:
  bool Bind() {
    View* v = App.FindView(Wnd);
    EGLSurface s = v ? v->EglSurf : EGL_NO_SURFACE;
    // Without a surface (its output is gone) the context is made current on
    // none, so GL calls stay harmless.
    bool ok = eglMakeCurrent(App.Egl, s, s, reinterpret_cast<EGLContext>(Current)) == EGL_TRUE;
    Bound = ok ? s : EGL_NO_SURFACE;
    // Frames are paced by our own frame callbacks, never by a blocking swap.
    if (ok && s != EGL_NO_SURFACE) eglSwapInterval(App.Egl, 0);
    return ok;
  }

  WlApplication& App;
  WindowId Wnd;
  GLContextId Current = 0;
  EGLSurface Bound = EGL_NO_SURFACE;
};

class WlGLDisplay : public GLDisplay {
public:
  explicit WlGLDisplay(WlApplication& A) : App(A) {}
  std::unique_ptr<GLSurface> GetDC(WindowId Wnd) override { return std::make_unique<WlSurface>(App, Wnd); }

private:
  WlApplication& App;
};

// ---------------------------------------------------------------------------
// Listeners

void XdgPing(void*, xdg_wm_base* B, std::uint32_t Serial) { xdg_wm_base_pong(B, Serial); }
const xdg_wm_base_listener WmBaseListener = {XdgPing};

void OutGeometry(void* D, wl_output*, int32_t X, int32_t Y, int32_t, int32_t, int32_t, const char*, const char*,
                 int32_t) {
  auto* o = static_cast<Output*>(D);
  if (o->LogicalW == 0) {  // xdg-output's position wins when there is one
    o->X = X;
    o->Y = Y;
  }
}
void OutMode(void* D, wl_output*, std::uint32_t Flags, int32_t W, int32_t H, int32_t) {
  auto* o = static_cast<Output*>(D);
  if (Flags & WL_OUTPUT_MODE_CURRENT) {
    o->ModeW = W;
    o->ModeH = H;
  }
}
void OutDone(void* D, wl_output*);
void OutScale(void* D, wl_output*, int32_t F) { static_cast<Output*>(D)->Scale = std::max(1, F); }
void OutName(void* D, wl_output*, const char* N) { static_cast<Output*>(D)->Name = N ? N : ""; }
void OutDescription(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener = {OutGeometry, OutMode, OutDone, OutScale, OutName, OutDescription};

void XdgOutPosition(void* D, zxdg_output_v1*, int32_t X, int32_t Y) {
  auto* o = static_cast<Output*>(D);
  o->X = X;
  o->Y = Y;
}
void XdgOutSize(void* D, zxdg_output_v1*, int32_t W, int32_t H) {
  auto* o = static_cast<Output*>(D);
  o->LogicalW = W;
  o->LogicalH = H;
}
void XdgOutDone(void*, zxdg_output_v1*) {}
void XdgOutName(void* D, zxdg_output_v1*, const char* N) {
  auto* o = static_cast<Output*>(D);
  if (o->Name.empty() && N) o->Name = N;
}
void XdgOutDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener XdgOutputListener = {XdgOutPosition, XdgOutSize, XdgOutDone, XdgOutName,
                                                   XdgOutDescription};

// The application a seat, keyboard, pointer or registry listener was given.
WlApplication& AppOf(void* D) { return *static_cast<WlApplication*>(D); }

void OutDone(void* D, wl_output*) {
  auto* o = static_cast<Output*>(D);
  o->App->OutputDone(*o);
}

void SurfaceConfigure(void* D, xdg_surface* S, std::uint32_t Serial) {
  auto* v = static_cast<View*>(D);
  xdg_surface_ack_configure(S, Serial);
  v->Form->App.Configured(*v, v->W, v->H);
}
const xdg_surface_listener XdgSurfaceListener = {SurfaceConfigure};

void TopConfigure(void* D, xdg_toplevel*, int32_t W, int32_t H, wl_array*) {
  auto* v = static_cast<View*>(D);
  // 0 leaves the size to us: keep what we have (or the default).
  if (W > 0 && H > 0) {
    v->W = W;
    v->H = H;
  }
}
void TopClose(void* D, xdg_toplevel*) { static_cast<View*>(D)->Form->Close(); }
void TopBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void TopCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener ToplevelListener = {TopConfigure, TopClose, TopBounds, TopCapabilities};

void LayerConfigure(void* D, zwlr_layer_surface_v1* L, std::uint32_t Serial, std::uint32_t W, std::uint32_t H) {
  auto* v = static_cast<View*>(D);
  zwlr_layer_surface_v1_ack_configure(L, Serial);
  v->Form->App.Configured(*v, W > 0 ? static_cast<int>(W) : v->W, H > 0 ? static_cast<int>(H) : v->H);
}
void LayerClosed(void* D, zwlr_layer_surface_v1*) {
  // Its output was disabled or unplugged: nothing is drawn until it is back.
  auto* v = static_cast<View*>(D);
  v->Form->App.DetachView(*v);
}
const zwlr_layer_surface_v1_listener LayerListener = {LayerConfigure, LayerClosed};

void FrameCallbackDone(void* D, wl_callback* C, std::uint32_t) {
  auto* v = static_cast<View*>(D);
  wl_callback_destroy(C);
  if (v->Frame == C) v->Frame = nullptr;
  v->Form->FrameDone();
}
const wl_callback_listener FrameListener = {FrameCallbackDone};

void BufferRelease(void*, wl_buffer*) {}
const wl_buffer_listener BufferListener = {BufferRelease};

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
  xkb_keymap* km = xkb_keymap_new_from_string(a.Xkb, static_cast<const char*>(map), XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(map, Size);
  if (!km) return;
  xkb_state* st = xkb_state_new(km);
  if (!st) {
    xkb_keymap_unref(km);
    return;
  }
  if (a.KeyState) xkb_state_unref(a.KeyState);
  if (a.Keymap) xkb_keymap_unref(a.Keymap);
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
  if (AppOf(D).KeyState) xkb_state_update_mask(AppOf(D).KeyState, Dep, Lat, Lock, 0, 0, Group);
}
void KbRepeat(void* D, wl_keyboard*, int32_t Rate, int32_t Delay) {
  AppOf(D).RepeatRate = Rate;
  AppOf(D).RepeatDelay = Delay;
}
const wl_keyboard_listener KeyboardListener = {KbKeymap, KbEnter, KbLeave, KbKey, KbModifiers, KbRepeat};

// Pointer.
void PointerAt(WlApplication& A, View* V, wl_fixed_t SX, wl_fixed_t SY) {
  const double x = wl_fixed_to_double(SX), y = wl_fixed_to_double(SY);
  // Desktop coordinates where the surface's place is known (a surface on an
  // output covers it from its corner); an ordinary window's own otherwise.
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
  v->Form->Events.MouseDown(b, (p.X - ox) * v->Scale, (p.Y - oy) * v->Scale);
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
const wl_seat_listener SeatListener = {SeatCapabilities, SeatName};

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

// ---------------------------------------------------------------------------
// Forms

WlForm::WlForm(WlApplication& A, const FormStyle& S, FormEvents& E) : App(A), Events(E), Style(S) {
  CaptionText = S.Caption;
  if (S.Maximized) {
    for (Output* o : App.Outputs)
      if (o->Announced) App.NewView(*this, o);
  }
  if (Views.empty()) App.NewView(*this, nullptr);
  MainId = Views.front()->Id;
  // Mapped (black) at once and the compositor asked until every surface is
  // configured, so the pointer's place is known before anyone asks for it.
  for (int i = 0; i < 4 && !App.Lost; ++i) {
    App.Roundtrip();
    bool all = true;
    for (View* v : Views)
      if (v->Attached() && !v->Mapped) all = false;
    if (all && i >= 1) break;
  }
  // The compositor tells the pointer's place once a mapped surface is under
  // it, a moment after the map: wait for that (briefly) when a form covers
  // the outputs, so that the screen saver measures moves from the true start.
  if (Style.Maximized && !App.Opt.Wallpaper) App.WaitForPointer(500);
}

WlForm::~WlForm() {
  App.FormGone(this);
  while (!Views.empty()) App.DestroyView(Views.back());
  if (!App.Lost) wl_display_flush(App.Dpy);
}

View* WlForm::MainView() const { return App.FindView(MainId); }

void WlForm::SetCaption(const std::string& Utf8) {
  CaptionText = Utf8;
  for (View* v : Views)
    if (v->Top) xdg_toplevel_set_title(v->Top, Utf8.c_str());
}

void WlForm::Show() {
  if (Shown) return;
  Shown = true;
  if (View* v = MainView()) {
    LastW = v->PixelW();
    LastH = v->PixelH();
    Events.Resize(LastW, LastH);
  }
}

Rect WlForm::ClientRect() const {
  View* v = MainView();
  return v ? Rect{0, 0, v->PixelW(), v->PixelH()} : Rect{};
}

void WlForm::SetTimer(int TimerId, unsigned IntervalMs) {
  TimerState t;
  t.Period = std::max(static_cast<double>(IntervalMs), App.RefreshMs);
  // A timer asking for every refresh is the frame timer: it ticks once per
  // frame callback.
  t.Frame = IntervalMs <= App.RefreshMs;
  t.Due = MonotonicMs() + t.Period;
  Timers[TimerId] = t;
}

void WlForm::FireTimers(double Now, double& NextDue) {
  // A frame is due when a frame callback came, or when none is awaited on a
  // surface that is there (nothing was drawn yet, or it was only resized).
  bool anyLive = false, awaited = false;
  for (View* v : Views) {
    if (!v->Attached() || !v->Configured) continue;
    anyLive = true;
    if (v->Frame) awaited = true;
  }
  const bool frameDue = anyLive && (FramePending || !awaited);
  std::vector<int> ids;
  for (auto& kv : Timers) ids.push_back(kv.first);
  for (int id : ids) {
    if (Closing && this == App.MainForm) return;
    auto it = Timers.find(id);
    if (it == Timers.end()) continue;
    TimerState& t = it->second;
    if (t.Frame) {
      if (!frameDue) continue;
      // By callback; without one awaited, at the refresh rate.
      if (!FramePending && t.Due > Now) continue;
      FramePending = false;
      t.Due = Now + t.Period;
      Events.Timer(id);
      Now = MonotonicMs();
      continue;
    }
    if (t.Due <= Now) {
      // Keep the cadence; when behind, one tick is pending, never more.
      t.Due = std::max(t.Due + t.Period, Now);
      Events.Timer(id);
      Now = MonotonicMs();
    }
  }
  for (auto& kv : Timers) {
    if (kv.second.Frame) {
      // A frame timer waits for its callback, or for its time when none is awaited.
      bool live = false, wait = false;
      for (View* v : Views)
        if (v->Attached() && v->Configured) {
          live = true;
          if (v->Frame) wait = true;
        }
      if (!live || (wait && !FramePending)) continue;
      NextDue = std::min(NextDue, FramePending ? Now : kv.second.Due);
      continue;
    }
    NextDue = std::min(NextDue, kv.second.Due);
  }
}

// ---------------------------------------------------------------------------
// The application

WlApplication::~WlApplication() {
  if (TitleLock >= 0) close(TitleLock);
  Gl.reset();
  if (Egl != EGL_NO_DISPLAY) {
    eglMakeCurrent(Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(Egl);
  }
  if (KeyState) xkb_state_unref(KeyState);
  if (Keymap) xkb_keymap_unref(Keymap);
  if (Xkb) xkb_context_unref(Xkb);
  if (Keyboard) wl_keyboard_destroy(Keyboard);
  if (Pointer) wl_pointer_destroy(Pointer);
  if (Seat) wl_seat_destroy(Seat);
  for (Output* o : Outputs) {
    if (o->Xdg) zxdg_output_v1_destroy(o->Xdg);
    wl_output_destroy(o->Wl);
    delete o;
  }
  if (XdgOutputs) zxdg_output_manager_v1_destroy(XdgOutputs);
  if (LayerShell) zwlr_layer_shell_v1_destroy(LayerShell);
  if (WmBase) xdg_wm_base_destroy(WmBase);
  if (Shm) wl_shm_destroy(Shm);
  if (Compositor) wl_compositor_destroy(Compositor);
  if (Registry) wl_registry_destroy(Registry);
  wl_display_disconnect(Dpy);
}

bool WlApplication::Init(std::string& Error, Outcome& Result) {
  Result = Outcome::Failed;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const std::string where = std::string("the Wayland compositor \"") + (name ? name : "wayland-0") + "\"";
  // Before the first roundtrip: the seat's keymap may come with it.
  Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  Registry = wl_display_get_registry(Dpy);
  wl_registry_add_listener(Registry, &RegistryListener, this);
  // Globals, then their first events (outputs, seat), then xdg-output's.
  for (int i = 0; i < 3; ++i)
    if (wl_display_roundtrip(Dpy) < 0) {
      Error = where + " closed the connection";
      return false;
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
  Egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(Dpy));
  EGLint major = 0, minor = 0;
  if (Egl == EGL_NO_DISPLAY || !eglInitialize(Egl, &major, &minor)) {
    Error = "EGL cannot be used with " + where + ": OpenGL cannot draw there";
    Egl = EGL_NO_DISPLAY;
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    Error = "EGL on " + where + " offers no desktop OpenGL";
    return false;
  }
  // Opaque RGB with a depth buffer: an alpha channel would let the desktop
  // show through the cleared background.
  for (EGLint depth : {24, 16, 1}) {
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 1,
                            EGL_GREEN_SIZE, 1, EGL_BLUE_SIZE, 1, EGL_DEPTH_SIZE, depth, EGL_NONE};
    EGLConfig cfgs[64];
    EGLint n = 0;
    if (!eglChooseConfig(Egl, attrs, cfgs, 64, &n) || n <= 0) continue;
    Config = cfgs[0];
    for (EGLint i = 0; i < n; ++i) {
      EGLint alpha = 0;
      eglGetConfigAttrib(Egl, cfgs[i], EGL_ALPHA_SIZE, &alpha);
      if (alpha == 0) {
        Config = cfgs[i];
        break;
      }
    }
    break;
  }
  if (!Config) {
    Error = "EGL on " + where + " has no configuration OpenGL can draw a window with (RGB with a depth buffer)";
    return false;
  }
  Gl = std::make_unique<WlGLDisplay>(*this);

  if (!posix::InstallTerminationPipe()) {
    Error = "cannot create the signal pipe";
    return false;
  }
  Result = Outcome::Ok;
  return true;
}

// The title lock: $XDG_RUNTIME_DIR/snowmere-<title>.lock, held while this
// application carries that title.
std::string TitleLockPath(const std::string& Title) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return std::string();
  std::string safe;
  for (char c : Title) safe += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return std::string(dir) + "/snowmere-" + safe + ".lock";
}

void WlApplication::SetTitle(const std::string& Utf8) {
  TitleText = Utf8;
  if (TitleLock >= 0) close(TitleLock);
  TitleLock = -1;
  const std::string path = TitleLockPath(Utf8);
  if (path.empty() || Utf8.empty()) return;
  TitleLock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Shared: several instances may carry one title; any of them is found.
  if (TitleLock >= 0 && flock(TitleLock, LOCK_SH | LOCK_NB) != 0) {
    close(TitleLock);
    TitleLock = -1;
  }
}

WindowId WlApplication::FindTopLevelWindow(const std::string& Title) {
  const std::string path = TitleLockPath(Title);
  if (path.empty()) return 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  // Another process holds it when an exclusive lock is refused. Our own
  // shared lock is another open file: it counts too, as on X11.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held ? 1 : 0;
}

std::vector<MonitorInfo> WlApplication::Monitors() {
  std::vector<MonitorInfo> list;
  if (!MainForm || !MainForm->Style.Maximized) return list;
  for (View* v : MainForm->Views) {
    if (!v->Out) continue;
    MonitorInfo m;
    // The output's place on the desktop, its size in the pixels of its own
    // surface (logical size times its buffer scale): a view covering that
    // surface is as large as the surface's buffer.
    const int w = v->Configured ? v->PixelW() : v->Out->Width() * v->Out->Scale;
    const int h = v->Configured ? v->PixelH() : v->Out->Height() * v->Out->Scale;
    m.Bounds = Rect{v->Out->X, v->Out->Y, v->Out->X + w, v->Out->Y + h};
    m.Scale = v->Out->Scale;
    m.Primary = v->Id == MainForm->MainId;
    // The main form's own surface is "the form's window" (0); every other
    // output's surface is named.
    m.Surface = m.Primary ? 0 : v->Id;
    m.Name = v->Out->Name;
    if (m.Primary)
      list.insert(list.begin(), m);
    else
      list.push_back(m);
  }
  return list;
}

View* WlApplication::NewView(WlForm& F, Output* Out) {
  auto* v = new View;
  v->Id = NextId++;
  v->Form = &F;
  ViewsById[v->Id] = v;
  F.Views.push_back(v);
  AttachView(*v, Out);
  return v;
}

void WlApplication::AttachView(View& V, Output* Out) {
  V.Out = Out;
  V.Scale = Out ? Out->Scale : 1;
  V.W = Out ? Out->Width() : 640;
  V.H = Out ? Out->Height() : 480;
  if (V.W <= 0 || V.H <= 0) V.W = 640, V.H = 480;
  V.Configured = V.Mapped = false;
  V.Surf = wl_compositor_create_surface(Compositor);
  wl_surface_set_buffer_scale(V.Surf, V.Scale);
  if (Opt.Wallpaper && V.Form->Style.Maximized && LayerShell) {
    V.Layer = zwlr_layer_shell_v1_get_layer_surface(LayerShell, V.Surf, Out ? Out->Wl : nullptr,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "snowmere");
    zwlr_layer_surface_v1_add_listener(V.Layer, &LayerListener, &V);
    zwlr_layer_surface_v1_set_anchor(V.Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(V.Layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(V.Layer, -1);
    // No input: clicks and keys go to the desktop, not to the wallpaper.
    wl_region* none = wl_compositor_create_region(Compositor);
    wl_surface_set_input_region(V.Surf, none);
    wl_region_destroy(none);
  } else {
    V.XdgSurf = xdg_wm_base_get_xdg_surface(WmBase, V.Surf);
    xdg_surface_add_listener(V.XdgSurf, &XdgSurfaceListener, &V);
    V.Top = xdg_surface_get_toplevel(V.XdgSurf);
    xdg_toplevel_add_listener(V.Top, &ToplevelListener, &V);
    xdg_toplevel_set_title(V.Top, V.Form->CaptionText.c_str());
    xdg_toplevel_set_app_id(V.Top, "snowmere");
    if (V.Form->Style.Maximized) {
      if (V.Form->Style.Borderless)
        xdg_toplevel_set_fullscreen(V.Top, Out ? Out->Wl : nullptr);
      else
        xdg_toplevel_set_maximized(V.Top);
    }
  }
  V.EglWin = wl_egl_window_create(V.Surf, V.PixelW(), V.PixelH());
  V.EglSurf = eglCreateWindowSurface(Egl, Config, reinterpret_cast<EGLNativeWindowType>(V.EglWin), nullptr);
  wl_surface_commit(V.Surf);
}

void WlApplication::ReleaseCurrentIfOn(EGLSurface S) {
  if (S == EGL_NO_SURFACE || eglGetCurrentSurface(EGL_DRAW) != S) return;
  // Surfaceless until the next bind: the surface can go at once.
  eglMakeCurrent(Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, eglGetCurrentContext());
}

void WlApplication::DetachView(View& V) {
  if (V.Frame) wl_callback_destroy(V.Frame);
  V.Frame = nullptr;
  if (PointerFocus == &V) PointerFocus = nullptr;
  ReleaseCurrentIfOn(V.EglSurf);
  if (V.EglSurf != EGL_NO_SURFACE) eglDestroySurface(Egl, V.EglSurf);
  V.EglSurf = EGL_NO_SURFACE;
  if (V.EglWin) wl_egl_window_destroy(V.EglWin);
  V.EglWin = nullptr;
  if (V.Layer) zwlr_layer_surface_v1_destroy(V.Layer);
  if (V.Top) xdg_toplevel_destroy(V.Top);
  if (V.XdgSurf) xdg_surface_destroy(V.XdgSurf);
  V.Layer = nullptr;
  V.Top = nullptr;
  V.XdgSurf = nullptr;
  if (V.Surf) wl_surface_destroy(V.Surf);
  V.Surf = nullptr;
  if (V.Black) wl_buffer_destroy(V.Black);
  V.Black = nullptr;
  V.Out = nullptr;
  V.Configured = V.Mapped = false;
}

void WlApplication::DestroyView(View* V) {
  DetachView(*V);
  ViewsById.erase(V->Id);
  auto& vs = V->Form->Views;
  vs.erase(std::remove(vs.begin(), vs.end(), V), vs.end());
  delete V;
}

void WlApplication::MapBlack(View& V) {
  // A black buffer until GL draws there: a surface must have content to be
  // shown (and an output with no view of its own must still be covered).
  const int w = V.PixelW(), h = V.PixelH(), stride = w * 4;
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(h);
  int fd = memfd_create("snowmere-black", MFD_CLOEXEC);
  if (fd < 0) return;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return;
  }
  wl_shm_pool* pool = wl_shm_create_pool(Shm, fd, static_cast<int32_t>(size));
  if (V.Black) wl_buffer_destroy(V.Black);
  V.Black = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
  wl_buffer_add_listener(V.Black, &BufferListener, nullptr);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(V.Surf, V.Black, 0, 0);
  wl_surface_damage(V.Surf, 0, 0, V.W, V.H);
  wl_surface_commit(V.Surf);
  V.Mapped = true;
}

void WlApplication::Configured(View& V, int W, int H) {
  const bool first = !V.Configured;
  V.Configured = true;
  if (W > 0 && H > 0) {
    V.W = W;
    V.H = H;
  }
  if (V.Out && V.Out->Scale != V.Scale) {
    V.Scale = V.Out->Scale;
    wl_surface_set_buffer_scale(V.Surf, V.Scale);
  }
  if (V.EglWin) wl_egl_window_resize(V.EglWin, V.PixelW(), V.PixelH(), 0, 0);
  if (first && !V.Mapped) MapBlack(V);
  WlForm& f = *V.Form;
  if (V.Id == f.MainId && f.Shown && (V.PixelW() != f.LastW || V.PixelH() != f.LastH)) {
    f.LastW = V.PixelW();
    f.LastH = V.PixelH();
    f.Events.Resize(f.LastW, f.LastH);
  }
}

void WlApplication::RequestFrame(View& V) {
  if (V.Frame || !V.Surf) return;
  V.Frame = wl_surface_frame(V.Surf);
  wl_callback_add_listener(V.Frame, &FrameListener, &V);
}

void WlApplication::OutputDone(Output& O) {
  if (O.Announced) {
    // Moved, resized or rescaled.
    for (WlForm* f : Forms)
      for (View* v : f->Views)
        if (v->Out == &O && v->Surf && v->Scale != O.Scale) {
          v->Scale = O.Scale;
          wl_surface_set_buffer_scale(v->Surf, v->Scale);
          Configured(*v, v->W, v->H);
        }
    if (MainForm) MainForm->Events.MonitorsChanged();
    return;
  }
  O.Announced = true;
  if (!MainForm || !MainForm->Style.Maximized) return;
  // A new output: the form's view whose output went away takes it, or a new view.
  View* spare = nullptr;
  for (View* v : MainForm->Views)
    if (!v->Attached()) spare = v;
  if (spare)
    AttachView(*spare, &O);
  else
    NewView(*MainForm, &O);
  MainForm->Events.MonitorsChanged();
}

void WlApplication::OutputGone(Output* O) {
  for (WlForm* f : Forms) {
    std::vector<View*> on;
    for (View* v : f->Views)
      if (v->Out == O) on.push_back(v);
    for (View* v : on) {
      if (v->Id == f->MainId) {
        // The main window keeps its id: a toplevel moves to another output,
        // a background surface waits for an output to come.
        if (v->Layer)
          DetachView(*v);
        else
          v->Out = nullptr;
      } else {
        DestroyView(v);
      }
    }
  }
  if (O->Xdg) zxdg_output_v1_destroy(O->Xdg);
  wl_output_release(O->Wl);
  Outputs.erase(std::remove(Outputs.begin(), Outputs.end(), O), Outputs.end());
  delete O;
  if (MainForm) MainForm->Events.MonitorsChanged();
}

void WlApplication::KeyEvent(std::uint32_t Key, bool Pressed, std::uint32_t) {
  if (!Pressed) {
    if (Key == RepeatKeyCode) RepeatKeyCode = 0;
    return;
  }
  if (!KeyState || !KeyFocus || !KeyFocus->Shown || KeyFocus->Closing) return;
  const xkb_keycode_t kc = Key + 8;  // evdev to XKB
  const xkb_keysym_t* syms = nullptr;
  const int n =
      xkb_keymap_key_get_syms_by_level(Keymap, kc, xkb_state_key_get_layout(KeyState, kc), 0, &syms);
  WlForm* f = KeyFocus;
  f->Events.KeyDown(VirtualKeyFromKeysym(n > 0 ? syms[0] : 0));
  if (f->Closing) return;
  if (std::uint32_t c = xkb_state_key_get_utf32(KeyState, kc)) f->Events.CharTyped(c == 10 ? 13 : c);
  if (RepeatRate > 0 && xkb_keymap_key_repeats(Keymap, kc)) {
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

void WlApplication::WaitForPointer(int TimeoutMs) {
  const double end = MonotonicMs() + TimeoutMs;
  while (Pointer && !PointerFocus && !Lost) {
    const double left = end - MonotonicMs();
    if (left <= 0) break;
    while (wl_display_prepare_read(Dpy) != 0) wl_display_dispatch_pending(Dpy);
    wl_display_flush(Dpy);
    pollfd p = {wl_display_get_fd(Dpy), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left + 1)) > 0) {
      if (wl_display_read_events(Dpy) < 0) {
        CheckConnection(errno ? errno : EPIPE);
        break;
      }
    } else {
      wl_display_cancel_read(Dpy);
    }
    if (wl_display_dispatch_pending(Dpy) < 0) CheckConnection();
  }
}

bool WlApplication::CheckConnection(int Errno) {
  if (Lost) return false;
  // A failed write (EPIPE) is not recorded as the display's error.
  int err = wl_display_get_error(Dpy);
  if (!err) err = Errno;
  if (!err) return true;
  Lost = true;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::string why;
  const wl_interface* iface = nullptr;
  std::uint32_t id = 0;
  if (err == EPROTO) {
    const std::uint32_t code = wl_display_get_protocol_error(Dpy, &iface, &id);
    why = "a protocol error (" + std::string(iface ? iface->name : "?") + " " + std::to_string(code) + ")";
  } else {
    why = std::strerror(err);
  }
  std::fprintf(stderr, "snowmere: lost the Wayland compositor \"%s\" (%s): ending\n", name ? name : "wayland-0",
               why.c_str());
  return false;
}

int WlApplication::Run() {
  if (MainForm && ShowMainForm) MainForm->Show();
  const int fd = wl_display_get_fd(Dpy);
  while (!Done()) {
    if (int sig = posix::DrainTerminationPipe())
      if (!Signal) Signal = sig;
    if (Signal) {
      Terminated = true;
      break;
    }
    if (wl_display_dispatch_pending(Dpy) < 0 && !CheckConnection()) break;
    if (Done()) break;
    double next = MonotonicMs() + 1000.0;
    for (size_t i = 0; i < Forms.size() && !Done(); ++i) Forms[i]->FireTimers(MonotonicMs(), next);
    if (Done()) break;
    RepeatKey(MonotonicMs(), next);
    if (Done()) break;

    // Wait for the compositor, a signal or the next timer.
    while (wl_display_prepare_read(Dpy) != 0)
      if (wl_display_dispatch_pending(Dpy) < 0) break;
    short outEvents = 0;
    if (wl_display_flush(Dpy) < 0) {
      if (errno == EAGAIN) {
        outEvents = POLLOUT;
      } else {
        const int e = errno;
        wl_display_cancel_read(Dpy);
        CheckConnection(e ? e : EPIPE);
        break;
      }
    }
    const double wait = next - MonotonicMs();
    const int timeout = wait <= 0 ? 0 : static_cast<int>(wait + 0.999);
    pollfd fds[2] = {{fd, static_cast<short>(POLLIN | outEvents), 0}, {posix::TerminationPipeFd(), POLLIN, 0}};
    const int r = poll(fds, 2, timeout);
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (wl_display_read_events(Dpy) < 0) {
        const int e = errno;
        CheckConnection(e ? e : EPIPE);
        break;
      }
    } else {
      wl_display_cancel_read(Dpy);
    }
    if (wl_display_dispatch_pending(Dpy) < 0 && !CheckConnection()) break;
  }
  if (!Lost) wl_display_flush(Dpy);
  return Lost ? 1 : 0;
}

}  // namespace

std::unique_ptr<Application> CreateApplication(const Options& O, std::string& Error, Outcome& Result) {
  wl_display* d = wl_display_connect(nullptr);
  if (!d) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    Error = std::string("cannot connect to the Wayland compositor \"") + (name && *name ? name : "wayland-0") + "\"";
    Result = Outcome::NoCompositor;
    return nullptr;
  }
  auto app = std::make_unique<WlApplication>(d, O);
  if (!app->Init(Error, Result)) return nullptr;
  return app;
}

}  // namespace wayland
}  // namespace plat
