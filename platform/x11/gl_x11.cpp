// X11 back end of GLSurface / GLDisplay: GLX rendering contexts on X windows.
// Implements: pixel formats (on X11 a window's visual is fixed when it is
// created, so the "format" is the window's own visual when GLX can render to
// it), context creation, make-current, buffer swap with swap control
// (GLX_EXT/MESA/SGI_swap_control, interval 1) where the server offers it,
// window and client rectangles, and text rasterising through FreeType.
// Another program's window (a preview or XScreenSaver host) can vanish at
// any moment, and GL drivers that query a vanished drawable may corrupt
// memory (Mesa's software rasteriser takes its size from a failed
// XGetGeometry). So such a window is never a GL drawable: the frame is drawn
// into a GLX pixmap of ours and copied to the window at each swap, where a
// vanished window costs only an ignored BadDrawable. The back end's own
// windows are drawn directly.
// Lacks: invalidation (frames are redrawn continuously, so it does nothing).
// Depends on: Xlib, GLX (libGL), snowmere_freetype.
#include "gl_x11.h"

#include <GL/glx.h>

#include <cstring>

#include "text_raster.h"

namespace plat {
namespace x11 {
namespace {

bool HasExtension(const char* List, const char* Name) {
  if (!List) return false;
  size_t n = std::strlen(Name);
  for (const char* p = List; (p = std::strstr(p, Name)) != nullptr; p += n)
    if ((p == List || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

class X11Surface : public GLSurface {
public:
  X11Surface(Display* D, ::Window W, bool AForeign) : Dpy(D), Win(W), Foreign(AForeign) {}
  ~X11Surface() override {
    DropPixmap();
    if (Gc) XFreeGC(Dpy, Gc);
    if (Vi) XFree(Vi);
  }

  WindowId Window() const override { return Win; }

  int ChoosePixelFormat(const PixelFormatRequest&) override {
    // The window's visual decides; it must support GL.
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(Dpy, Win, &wa) || !wa.visual) return 0;
    XVisualInfo tmpl{};
    tmpl.visualid = XVisualIDFromVisual(wa.visual);
    int n = 0;
    XVisualInfo* vi = XGetVisualInfo(Dpy, VisualIDMask, &tmpl, &n);
    if (!vi) return 0;
    int useGl = 0, rgba = 0;
    bool ok = glXGetConfig(Dpy, vi, GLX_USE_GL, &useGl) == 0 && useGl && glXGetConfig(Dpy, vi, GLX_RGBA, &rgba) == 0 &&
              rgba;
    XFree(vi);
    return ok ? static_cast<int>(tmpl.visualid) : 0;
  }

  bool SetPixelFormat(int Format, const PixelFormatRequest&) override {
    if (Format <= 0) return false;
    XVisualInfo tmpl{};
    tmpl.visualid = static_cast<VisualID>(Format);
    int n = 0;
    XVisualInfo* vi = XGetVisualInfo(Dpy, VisualIDMask, &tmpl, &n);
    if (!vi) return false;
    if (Foreign) {
      // The pixmap has a single buffer: a single-buffered visual of the
      // window's depth, so that drawing lands in it.
      int attrs[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DEPTH_SIZE, 16, None};
      XVisualInfo* single = glXChooseVisual(Dpy, vi->screen, attrs);
      int db = 1;
      if (single && single->depth == vi->depth && glXGetConfig(Dpy, single, GLX_DOUBLEBUFFER, &db) == 0 && !db) {
        XFree(vi);
        vi = single;
      } else if (single) {
        XFree(single);
      }
    }
    if (Vi) XFree(Vi);
    Vi = vi;
    return true;
  }

  GLContextId CreateContext() override {
    if (!Vi) return 0;
    GLXContext c = glXCreateContext(Dpy, Vi, nullptr, True);
    XSync(Dpy, False);
    return reinterpret_cast<GLContextId>(c);
  }

  bool MakeCurrent(GLContextId Context) override {
    if (!Context) {
      Current = 0;
      return glXMakeCurrent(Dpy, None, nullptr) == True;
    }
    Current = Context;
    if (Foreign) {
      if (!GlxPixmap && !MakePixmap()) return false;
      return glXMakeCurrent(Dpy, GlxPixmap, reinterpret_cast<GLXContext>(Context)) == True;
    }
    bool ok = glXMakeCurrent(Dpy, Win, reinterpret_cast<GLXContext>(Context)) == True;
    if (ok && !SwapControlTried) {
      SwapControlTried = true;
      EnableSwapControl();
    }
    return ok;
  }

  void DeleteContext(GLContextId Context) override {
    if (Context) glXDestroyContext(Dpy, reinterpret_cast<GLXContext>(Context));
  }

  void SwapBuffers() override {
    if (!Foreign) {
      glXSwapBuffers(Dpy, Win);
      return;
    }
    if (!GlxPixmap) return;
    glXWaitGL();
    if (!Gc) {
      // No GraphicsExpose/NoExpose event for every copy.
      XGCValues gv{};
      gv.graphics_exposures = False;
      Gc = XCreateGC(Dpy, Pix, GCGraphicsExposures, &gv);
    }
    XCopyArea(Dpy, Pix, Win, Gc, 0, 0, static_cast<unsigned>(PixW), static_cast<unsigned>(PixH), 0, 0);
    XFlush(Dpy);
    // Follow the window's size; a vanished window keeps the old pixmap.
    XWindowAttributes wa{};
    if (XGetWindowAttributes(Dpy, Win, &wa) && (wa.width != PixW || wa.height != PixH) && Current) {
      GLXPixmap oldGlx = GlxPixmap;
      Pixmap oldPix = Pix;
      GlxPixmap = 0;
      Pix = 0;
      if (MakePixmap() && glXMakeCurrent(Dpy, GlxPixmap, reinterpret_cast<GLXContext>(Current))) {
        glXDestroyGLXPixmap(Dpy, oldGlx);
        XFreePixmap(Dpy, oldPix);
      } else {
        DropPixmap();
        GlxPixmap = oldGlx;
        Pix = oldPix;
      }
    }
  }

  Rect WindowRect() const override {
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(Dpy, Win, &wa)) return Rect{};
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(Dpy, Win, wa.root, 0, 0, &x, &y, &child);
    int b = wa.border_width;
    return Rect{x - b, y - b, x + wa.width + b, y + wa.height + b};
  }

  Rect ClientRect() const override {
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(Dpy, Win, &wa)) return Rect{};
    return Rect{0, 0, wa.width, wa.height};
  }

  void Invalidate() override {}

  bool RasterizeText(const std::string& FontName, int PointSize, const std::string& Utf8, TextBitmap& Out) override {
    // Points at 96 dots per inch, as the Windows back end measures them.
    return RasterizeTextFT(FontName, PointSize, Utf8, Out, 96.0);
  }

private:
  // A pixmap of the window's size and depth to draw into.
  bool MakePixmap() {
    if (!Vi) return false;
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(Dpy, Win, &wa)) return false;
    PixW = wa.width > 0 ? wa.width : 1;
    PixH = wa.height > 0 ? wa.height : 1;
    Pix = XCreatePixmap(Dpy, Win, static_cast<unsigned>(PixW), static_cast<unsigned>(PixH),
                        static_cast<unsigned>(Vi->depth));
    GlxPixmap = glXCreateGLXPixmap(Dpy, Vi, Pix);
    XSync(Dpy, False);
    if (!GlxPixmap) {
      XFreePixmap(Dpy, Pix);
      Pix = 0;
      return false;
    }
    return true;
  }

  void DropPixmap() {
    if (GlxPixmap) glXDestroyGLXPixmap(Dpy, GlxPixmap);
    if (Pix) XFreePixmap(Dpy, Pix);
    GlxPixmap = 0;
    Pix = 0;
  }

  void EnableSwapControl() {
    const char* ext = glXQueryExtensionsString(Dpy, DefaultScreen(Dpy));
    if (HasExtension(ext, "GLX_EXT_swap_control")) {
      auto f = reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
      if (f) f(Dpy, Win, 1);
    } else if (HasExtension(ext, "GLX_MESA_swap_control")) {
      auto f = reinterpret_cast<int (*)(unsigned)>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
      if (f) f(1);
    } else if (HasExtension(ext, "GLX_SGI_swap_control")) {
      auto f = reinterpret_cast<int (*)(int)>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
      if (f) f(1);
    }
  }

  Display* Dpy;
  ::Window Win;
  const bool Foreign;
  XVisualInfo* Vi = nullptr;
  bool SwapControlTried = false;
  GLContextId Current = 0;
  Pixmap Pix = 0;
  GLXPixmap GlxPixmap = 0;
  int PixW = 0, PixH = 0;
  GC Gc = nullptr;
};

}  // namespace

std::unique_ptr<GLSurface> X11GLDisplay::GetDC(WindowId Wnd) {
  return std::make_unique<X11Surface>(Dpy, static_cast<::Window>(Wnd), Own.count(Wnd) == 0);
}

XVisualInfo* X11GLDisplay::ChooseWindowVisual() {
  int screen = DefaultScreen(Dpy);
  int withDepth[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                     GLX_DEPTH_SIZE, 24, None};
  XVisualInfo* vi = glXChooseVisual(Dpy, screen, withDepth);
  if (!vi) {
    int anyDepth[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
    vi = glXChooseVisual(Dpy, screen, anyDepth);
  }
  return vi;
}

}  // namespace x11
}  // namespace plat
