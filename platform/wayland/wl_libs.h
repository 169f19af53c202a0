// The Wayland back end's drawing and keyboard libraries, loaded when the back
// end starts rather than linked: the program's other modes (the X11 back
// end, `--version`) never map them. EGL with wayland-egl draw; without them
// the back end cannot start, and says why. xkbcommon reads the keyboard's
// layout; without it (said once on stderr) keys arrive untold apart, which
// still ends a screen saver.
// Depends on: EGL, wayland-egl, xkbcommon (loaded at run time, their headers
// at build time).
#pragma once

#include <EGL/egl.h>
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "shared_lib.h"

namespace plat {
namespace wayland {

#define SNOWMERE_EGL_CALLS(X) \
  X(eglGetDisplay)            \
  X(eglInitialize)            \
  X(eglTerminate)             \
  X(eglBindAPI)               \
  X(eglChooseConfig)          \
  X(eglGetConfigAttrib)       \
  X(eglCreateContext)         \
  X(eglDestroyContext)        \
  X(eglCreateWindowSurface)   \
  X(eglDestroySurface)        \
  X(eglMakeCurrent)           \
  X(eglGetCurrentContext)     \
  X(eglGetCurrentSurface)     \
  X(eglSwapBuffers)           \
  X(eglSwapInterval)
#define SNOWMERE_WL_EGL_CALLS(X)   \
  X(wl_egl_window_create)          \
  X(wl_egl_window_destroy)         \
  X(wl_egl_window_resize)          \
  X(wl_egl_window_get_attached_size)
#define SNOWMERE_XKB_CALLS(X)          \
  X(xkb_context_new)                   \
  X(xkb_context_unref)                 \
  X(xkb_keymap_new_from_string)        \
  X(xkb_keymap_unref)                  \
  X(xkb_keymap_key_get_syms_by_level)  \
  X(xkb_keymap_key_repeats)            \
  X(xkb_state_new)                     \
  X(xkb_state_unref)                   \
  X(xkb_state_update_mask)             \
  X(xkb_state_key_get_layout)          \
  X(xkb_state_key_get_utf32)

struct EglApi {
  SNOWMERE_EGL_CALLS(SNOWMERE_CALL_POINTER)
  SNOWMERE_WL_EGL_CALLS(SNOWMERE_CALL_POINTER)
};
struct XkbApi {
  SNOWMERE_XKB_CALLS(SNOWMERE_CALL_POINTER)
};

// EGL's and wayland-egl's calls, loaded on the first call; null when either
// library or one of its calls is missing, with Why saying which.
const EglApi* LoadEgl(std::string& Why);
// The calls once LoadEgl has succeeded (everything that draws comes after).
const EglApi& EglCalls();

// xkbcommon's calls, loaded on the first call; null (said once on stderr)
// when the library or one of its calls is missing.
const XkbApi* XkbCalls();

}  // namespace wayland
}  // namespace plat
