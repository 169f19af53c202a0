// Wayland back end of the GL surface interface (gl_surface.h): desktop OpenGL
// (compatibility) contexts through EGL on wl_egl_window. Every surface uses
// the one opaque RGB config with a depth buffer chosen at start; swaps never
// block, since frames are paced by frame callbacks. Text through FreeType, as
// on X11.
// Lacks: OpenGL ES; the pixel-format request's details (one config serves all).
// Depends on: EGL, wayland-egl (wl_libs.h), snowmere_freetype.
#include "text_raster.h"
#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

class WlSurface : public GLSurface {
public:
  WlSurface(WlApplication& A, WindowId W) : App(A), Wnd(W) {}
  WindowId Window() const override { return Wnd; }
  int ChoosePixelFormat(const PixelFormatRequest&) override { return App.Config ? 1 : 0; }
  bool SetPixelFormat(int Format, const PixelFormatRequest&) override { return Format == 1; }
  GLContextId CreateContext() override {
    if (!App.Config) return 0;
    EglCalls().eglBindAPI(EGL_OPENGL_API);
    EGLContext c = EglCalls().eglCreateContext(App.Egl, App.Config, EGL_NO_CONTEXT, nullptr);
    return c == EGL_NO_CONTEXT ? 0 : reinterpret_cast<GLContextId>(c);
  }
  bool MakeCurrent(GLContextId Context) override {
    Current = Context;
    if (!Context) {
      Bound = EGL_NO_SURFACE;
      return EglCalls().eglMakeCurrent(App.Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    return Bind();
  }
  void DeleteContext(GLContextId Context) override {
    if (Context) EglCalls().eglDestroyContext(App.Egl, reinterpret_cast<EGLContext>(Context));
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
    EglCalls().eglSwapBuffers(App.Egl, v->EglSurf);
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
    bool ok = EglCalls().eglMakeCurrent(App.Egl, s, s, reinterpret_cast<EGLContext>(Current)) == EGL_TRUE;
    Bound = ok ? s : EGL_NO_SURFACE;
    // Frames are paced by our own frame callbacks, never by a blocking swap.
    if (ok && s != EGL_NO_SURFACE) EglCalls().eglSwapInterval(App.Egl, 0);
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

}  // namespace

bool WlApplication::InitEgl(const std::string& Where, std::string& Error) {
  std::string why;
  if (!LoadEgl(why)) {
    Error = "EGL cannot be loaded (" + why + "): OpenGL cannot draw on " + Where;
    return false;
  }
  Egl = EglCalls().eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(Dpy));
  EGLint major = 0, minor = 0;
  if (Egl == EGL_NO_DISPLAY || !EglCalls().eglInitialize(Egl, &major, &minor)) {
    Error = "EGL cannot be used with " + Where + ": OpenGL cannot draw there";
    Egl = EGL_NO_DISPLAY;
    return false;
  }
  if (!EglCalls().eglBindAPI(EGL_OPENGL_API)) {
    Error = "EGL on " + Where + " offers no desktop OpenGL";
    return false;
  }
  // Opaque RGB with a depth buffer: an alpha channel would let the desktop
  // show through the cleared background. Among those, 8 bits per channel
  // first: compositors that composite in software (pixman) may show deeper
  // formats such as XRGB2101010 as black; others only when none exists.
  for (EGLint depth : {24, 16, 1}) {
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 1,
                            EGL_GREEN_SIZE, 1, EGL_BLUE_SIZE, 1, EGL_DEPTH_SIZE, depth, EGL_NONE};
    EGLConfig cfgs[64];
    EGLint n = 0;
    if (!EglCalls().eglChooseConfig(Egl, attrs, cfgs, 64, &n) || n <= 0) continue;
    // Rank: 2 for 8-bit RGB without alpha, 1 for other RGB without alpha,
    // 0 for the rest; the first of the best rank wins (the order EGL sorts).
    int best = -1;
    for (EGLint i = 0; i < n && best < 2; ++i) {
      EGLint r = 0, g = 0, b = 0, alpha = 0;
      EglCalls().eglGetConfigAttrib(Egl, cfgs[i], EGL_RED_SIZE, &r);
      EglCalls().eglGetConfigAttrib(Egl, cfgs[i], EGL_GREEN_SIZE, &g);
      EglCalls().eglGetConfigAttrib(Egl, cfgs[i], EGL_BLUE_SIZE, &b);
      EglCalls().eglGetConfigAttrib(Egl, cfgs[i], EGL_ALPHA_SIZE, &alpha);
      const int rank = alpha != 0 ? 0 : (r == 8 && g == 8 && b == 8) ? 2 : 1;
      if (rank > best) {
        best = rank;
        Config = cfgs[i];
      }
    }
    break;
  }
  if (!Config) {
    Error = "EGL on " + Where + " has no configuration OpenGL can draw a window with (RGB with a depth buffer)";
    return false;
  }
  Gl = std::make_unique<WlGLDisplay>(*this);
  return true;
}

void WlApplication::ReleaseCurrentIfOn(EGLSurface S) {
  if (S == EGL_NO_SURFACE || EglCalls().eglGetCurrentSurface(EGL_DRAW) != S) return;
  // Surfaceless until the next bind: the surface can go at once.
  EglCalls().eglMakeCurrent(Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EglCalls().eglGetCurrentContext());
}

}  // namespace wayland
}  // namespace plat
