// Under the sanitizers: keeps Mesa's software driver and EGL vendor library
// mapped until the process ends, so that the leak report at exit can name
// them (lsan.supp then suppresses what the driver keeps until exit).
#include <dlfcn.h>

#include <initializer_list>

namespace {
struct KeepDriverMapped {
  KeepDriverMapped() {
    for (const char* lib : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                            "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
} keep;
}  // namespace
