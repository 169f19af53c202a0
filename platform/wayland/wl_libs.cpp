// The Wayland back end's libraries loaded at run time (wl_libs.h).
#include "wl_libs.h"

#include <cstdio>

#include "shared_lib.h"

namespace plat {
namespace wayland {

namespace {

// EGL and wayland-egl, kept to the program's end: the GL driver's threads
// and state outlive any of our objects.
const posix::LoadedCalls<EglApi>& Egl() {
  auto fill_egl = [](posix::SharedLib& L, EglApi& T) { SNOWMERE_EGL_CALLS(SNOWMERE_CALL_GET) };
  auto fill_wl = [](posix::SharedLib& L, EglApi& T) { SNOWMERE_WL_EGL_CALLS(SNOWMERE_CALL_GET) };
  return posix::LoadCallsOfTwo<EglApi>("libEGL.so.1", fill_egl, "libwayland-egl.so.1", fill_wl);
}

}  // namespace

const EglApi* LoadEgl(std::string& Why) {
  Why = Egl().Why;
  return Egl().Calls;
}

const EglApi& EglCalls() { return *Egl().Calls; }

const XkbApi* XkbCalls() {
  auto fill = [](posix::SharedLib& L, XkbApi& T) { SNOWMERE_XKB_CALLS(SNOWMERE_CALL_GET) };
  return posix::LoadCalls<XkbApi>("libxkbcommon.so.0", "no keyboard layout, keys are not told apart", fill);
}

}  // namespace wayland
}  // namespace plat
