// Wayland back end: forms and their surfaces. A maximized form is one surface
// per output, each its own WindowId: a full-screen xdg_toplevel, or where the
// compositor has the layer shell, a wlr-layer-shell surface (as a wallpaper,
// on the background layer with an empty input region; as the screen saver, on
// the overlay layer with the keyboard to itself, leaving other applications'
// full-screen windows as they are). Other forms are one ordinary toplevel. The
// screen saver's surfaces hold off the compositor's key bindings where it
// offers keyboard-shortcuts-inhibit. Buffer scale from the output's; a black
// buffer until GL draws there; a frame callback asked for at each swap.
// Lacks: decorations of a windowed form are the compositor's.
// Depends on: wayland-client, wayland-egl, EGL, the xdg-shell, wlr-layer-shell
// and keyboard-shortcuts-inhibit protocol code.
#include <sys/mman.h>
#include <unistd.h>

#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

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

}  // namespace

WlForm::WlForm(WlApplication& A, const FormStyle& S, FormEvents& E) : FormBase(S, E), App(A) {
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
  App.DropBackdrops();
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
  // A background surface names its output (a lock screen places it by that):
  // with none announced yet, the view waits for the first to come.
  if (Opt.Wallpaper && V.Form->Style.Maximized && !Out) return;
  V.Surf = wl_compositor_create_surface(Compositor);
  wl_surface_set_buffer_scale(V.Surf, V.Scale);
  if ((Opt.Wallpaper || Saver) && V.Form->Style.Maximized && LayerShell) {
    V.Layer = zwlr_layer_shell_v1_get_layer_surface(
        LayerShell, V.Surf, Out ? Out->Wl : nullptr,
        Opt.Wallpaper ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "snowmere");
    zwlr_layer_surface_v1_add_listener(V.Layer, &LayerListener, &V);
    zwlr_layer_surface_v1_set_anchor(V.Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(V.Layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(V.Layer, -1);
    if (Opt.Wallpaper) {
      // No input: clicks and keys go to the desktop, not to the wallpaper.
      wl_region* none = wl_compositor_create_region(Compositor);
      wl_surface_set_input_region(V.Surf, none);
      wl_region_destroy(none);
    } else {
      // Above everything, as a locker is: every key comes here.
      zwlr_layer_surface_v1_set_keyboard_interactivity(V.Layer,
                                                       ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    }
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
  // A key bound by the compositor (a workspace switch) would act behind the
  // saver instead of ending it.
  if (Saver && ShortcutsInhibit && Seat)
    V.Inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(ShortcutsInhibit, V.Surf, Seat);
  V.EglWin = EglCalls().wl_egl_window_create(V.Surf, V.PixelW(), V.PixelH());
  V.EglSurf =
      EglCalls().eglCreateWindowSurface(Egl, Config, reinterpret_cast<EGLNativeWindowType>(V.EglWin), nullptr);
  wl_surface_commit(V.Surf);
}

void WlApplication::DetachView(View& V) {
  if (V.Frame) wl_callback_destroy(V.Frame);
  V.Frame = nullptr;
  if (PointerFocus == &V) PointerFocus = nullptr;
  ReleaseCurrentIfOn(V.EglSurf);
  if (V.EglSurf != EGL_NO_SURFACE) EglCalls().eglDestroySurface(Egl, V.EglSurf);
  V.EglSurf = EGL_NO_SURFACE;
  if (V.EglWin) EglCalls().wl_egl_window_destroy(V.EglWin);
  V.EglWin = nullptr;
  if (V.Inhibitor) zwp_keyboard_shortcuts_inhibitor_v1_destroy(V.Inhibitor);
  V.Inhibitor = nullptr;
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
  if (V.EglWin) {
    int w = 0, h = 0;
    EglCalls().wl_egl_window_get_attached_size(V.EglWin, &w, &h);
    EglCalls().wl_egl_window_resize(V.EglWin, V.PixelW(), V.PixelH(), 0, 0);
    if (V.Frame && (w != V.PixelW() || h != V.PixelH())) {
      // A compositor may hold the frame callback back until a buffer of the
      // new size comes (sway, resizing a full-screen window): draw one now.
      wl_callback_destroy(V.Frame);
      V.Frame = nullptr;
      V.Form->FrameDone();
    }
  }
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

}  // namespace wayland
}  // namespace plat
