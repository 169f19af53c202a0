// The display's optional libraries loaded ahead on a thread of the start:
// those of the display the request would open, without opening any.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "display.h"

namespace {

bool IsLoaded(const char* Soname) {
  void* h = dlopen(Soname, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);  // the look-up took a reference of its own
  return h != nullptr;
}

}  // namespace

TEST(PrepareDisplay, LoadsTheX11LibrariesOnlyForARequestThatWouldOpenX11) {
  unsetenv("DISPLAY");  // nothing is opened: no display is needed
  unsetenv("WAYLAND_SOCKET");
  const char* libs[] = {"libXrandr.so.2", "libXinerama.so.1", "libXcursor.so.1"};
  for (const char* l : libs) ASSERT_FALSE(IsLoaded(l)) << l << " is already loaded: nothing to show";

#ifdef SNOWMERE_HAVE_WAYLAND
  // Wayland asked for, or tried first in a Wayland session.
  setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  plat::DisplayRequest wayland;
  wayland.System = plat::DisplaySystem::Wayland;
  plat::DisplayRequest wallpaper;
  wallpaper.Wallpaper = true;
  for (const plat::DisplayRequest& r : {wayland, wallpaper, plat::DisplayRequest{}}) plat::PrepareDisplay(r);
  for (const char* l : libs) EXPECT_FALSE(IsLoaded(l)) << l;
#endif

  // A preview draws into an X window, in a Wayland session too.
  plat::DisplayRequest hosted;
  hosted.ForeignWindow = true;
  plat::PrepareDisplay(hosted);
  for (const char* l : libs) EXPECT_TRUE(IsLoaded(l)) << l;
}
