// dialog.h for the programs on X11: the GTK back end lives in a module
// (libsnowmere-gtk.so) loaded the first time a dialog or message box is
// shown, so that a program that shows none never loads GTK.
// The module is found from the program's own file: in lib/snowmere/modules
// (SNOWMERE_MODULE_DIR) one or two folders above it (installed: bin/ and libexec/xscreensaver/ below the
// prefix; in the build tree: hollymark/, saver/shell/, tests/config/ below
// the build folder).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "dialog.h"
#include "gtk_module.h"

namespace plat {
namespace {

// "/a/b/c" -> "/a/b"; "/a" -> "" (the program's path has its links
// resolved, so that the parent is the folder above).
std::string Parent(const std::string& Path) {
  std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash);
}

std::string ProgramFile() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The module's table, loaded once (GTK is never unloaded); throws with the
// reason when it cannot be had.
const GtkModule& Module() {
  static const GtkModule* module = nullptr;
  static std::string failure;
  if (module) return *module;
  if (!failure.empty()) throw std::runtime_error(failure);

  std::string tried, reason;
  std::string prefix = Parent(ProgramFile());  // "" for the root folder
  for (int up = 1; up <= 2 && !prefix.empty(); ++up) {
    prefix = Parent(prefix);
    const std::string path = prefix + "/" SNOWMERE_MODULE_DIR "/" SNOWMERE_GTK_MODULE_FILE;
    tried += (tried.empty() ? "" : ", ") + path;
    if (access(path.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = dlerror();
      reason = e ? e : path + ": cannot be loaded";
      break;
    }
    auto entry = reinterpret_cast<const GtkModule* (*)()>(dlsym(handle, SNOWMERE_GTK_MODULE_SYMBOL));
    const GtkModule* m = entry ? entry() : nullptr;
    if (!m || std::strcmp(m->Version, SNOWMERE_VERSION) != 0) {
      reason = path + " is not this version's module (" + (m ? m->Version : "no entry point") + ", want " +
               SNOWMERE_VERSION + ")";
      break;
    }
    module = m;
    return *module;
  }
  if (reason.empty())
    reason = tried.empty() ? std::string("the program's own path is unknown (/proc/self/exe)")
                           : "no " SNOWMERE_GTK_MODULE_FILE " (looked for " + tried + ")";
  failure = "the dialog module is missing or unusable: " + reason;
  throw std::runtime_error(failure);
}

}  // namespace

bool RunDialog(const DialogDesc& Desc, DialogEvents& Events, std::uintptr_t Owner) {
  return Module().RunDialog(Desc, Events, Owner);
}

bool ShowErrorBox(const std::string& Caption, const std::string& Text) {
  const GtkModule* m = nullptr;
  try {
    m = &Module();
  } catch (const std::runtime_error&) {
    return false;
  }
  return m->ShowErrorBox(Caption, Text);
}

}  // namespace plat
