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
    auto fill_egl = [](posix::SharedLib& L, EglApi& T) { SNOWMERE_EGL_CALLS(SNOWMERE_CALL_GET) };
    auto fill_wl = [](posix::SharedLib& L, EglApi& T) { SNOWMERE_WL_EGL_CALLS(SNOWMERE_CALL_GET) };
    fill_egl(*egl, *table);
    fill_wl(*wl, *table);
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
  auto fill = [](posix::SharedLib& L, XkbApi& T) { SNOWMERE_XKB_CALLS(SNOWMERE_CALL_GET) };
  return posix::LoadCalls<XkbApi>("libxkbcommon.so.0", "no keyboard layout, keys are not told apart", fill);
}

}  // namespace wayland
}  // namespace plat
