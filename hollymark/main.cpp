// hollymark: writes the installed saver's path into the current user's
// "SCRNSAVE.EXE" setting under "Control Panel\Desktop" and starts the saver.
// No window of its own; its only visible output is an error message.
#include <cstdio>
#include <memory>
#include <string>

#include "dialog.h"
#include "process.h"
#include "registry.h"

namespace {

#ifdef _WIN32
const char kSaverFile[] = "\\Snowmere.scr";
#else
const char kSaverFile[] = "/snowmere";
#endif

// A message box when there is a display, otherwise the same text on stderr.
void ReportError(const std::string& caption, const std::string& text) {
  if (!plat::ShowErrorBox(caption, text))
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), plat::NormalizeLineBreaks(text).c_str());
}

}  // namespace

int main() {
  const std::string path = plat::SaverDirectory() + kSaverFile;

  if (!plat::FileExists(path)) {
    ReportError("Snowmere", "ScreenSaver \"" + path + "\" not located" + "\n\r\n\r" + "Please re-install Snowmere");
    return 1;
  }

  {
    std::unique_ptr<plat::RegistryKey> key = plat::OpenCurrentUserKey("Control Panel\\Desktop", false);
    if (!key) return 1;
    try {
      key->WriteString("SCRNSAVE.EXE", path);
    } catch (const plat::RegistryError& e) {
      ReportError("hollymark", e.what());
      return 1;
    }
  }

  // The path is handed over as the program itself, not as a command line to
  // be split, so no character in it can change what runs or its arguments.
  plat::StartProgram(path);
  return 0;
}
