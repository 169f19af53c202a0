// The interface between the GTK dialog module (libsnowmere-gtk.so, loaded
// on demand) and the programs that show its dialogs (dialog_gtk_loader.cpp),
// so that GTK is loaded only by those that do.
#pragma once

#include <cstdint>

#include "dialog.h"

namespace plat {

// The module's one exported symbol returns this table. Version is the
// project version the module was built with: the types passed between the
// two are C++ objects, so a module of another build is refused.
struct GtkModule {
  const char* Version;
  bool (*RunDialog)(const DialogDesc& Desc, DialogEvents& Events, std::uintptr_t Owner);
  bool (*ShowErrorBox)(const std::string& Caption, const std::string& Text);
};

}  // namespace plat

#define SNOWMERE_GTK_MODULE_FILE "libsnowmere-gtk.so"
#define SNOWMERE_GTK_MODULE_SYMBOL "snowmere_gtk_module"
extern "C" const plat::GtkModule* snowmere_gtk_module();
