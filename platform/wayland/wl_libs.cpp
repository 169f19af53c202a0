// The Wayland back end's libraries loaded at run time (wl_libs.h).
#include "wl_libs.h"

#include <cstdio>

#include "shared_lib.h"

namespace plat {
namespace wayland {

namespace {

struct EglLoad {
  const EglApi* Api = nullptr;
  std::string Why;
};

const EglLoad& Egl() {
  static const EglLoad load = [] {
    EglLoad l;
    // Kept to the program's end: the GL driver's threads and state outlive
    // any of our objects.
    static auto* egl = new posix::SharedLib("libEGL.so.1");
    static auto* wl = new posix::SharedLib("libwayland-egl.so.1");
    static auto* table = new EglApi;
#define SNOWMERE_EGL_GET(f) egl->Get(#f, table->f);
#define SNOWMERE_WL_EGL_GET(f) wl->Get(#f, table->f);
    SNOWMERE_EGL_CALLS(SNOWMERE_EGL_GET)
    SNOWMERE_WL_EGL_CALLS(SNOWMERE_WL_EGL_GET)
#undef SNOWMERE_EGL_GET
#undef SNOWMERE_WL_EGL_GET
    if (egl->Loaded() && wl->Loaded())
      l.Api = table;
    else
      l.Why = (egl->Loaded() ? wl : egl)->Why();
    return l;
  }();
  return load;
}

}  // namespace

const EglApi* LoadEgl(std::string& Why) {
  Why = Egl().Why;
  return Egl().Api;
}

const EglApi& EglCalls() { return *Egl().Api; }

const XkbApi* XkbCalls() {
  static const XkbApi* api = []() -> const XkbApi* {
    static auto* lib = new posix::SharedLib("libxkbcommon.so.0");
    static auto* table = new XkbApi;
#define SNOWMERE_XKB_GET(f) lib->Get(#f, table->f);
    SNOWMERE_XKB_CALLS(SNOWMERE_XKB_GET)
#undef SNOWMERE_XKB_GET
    if (lib->Loaded()) return table;
    std::fprintf(stderr, "snowmere: no keyboard layout, keys are not told apart (%s)\n", lib->Why().c_str());
    return nullptr;
  }();
  return api;
}

}  // namespace wayland
}  // namespace plat
