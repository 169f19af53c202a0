// hollymark: writes the installed saver's path into the current user's
// "SCRNSAVE.EXE" setting under "Control Panel\Desktop" and starts the saver.
// On Windows it looks in the Windows directory, then beside itself (a
// per-user install), also switches the screen saver on, and stops with a
// message when a group policy imposes another screen saver or switches the
// screen saver off. On Linux it also makes the saver XScreenSaver's display
// mode when the user has XScreenSaver. No window of its own; its only
// visible output is an error message.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialog.h"
#include "process.h"
#include "registry.h"

#ifdef _WIN32
#include "win32_extra.h"
#include "windows_paths.h"
#else
#include "files.h"
#include "xscreensaver_prefs.h"
#endif

namespace {

#ifndef _WIN32
const char kSaverFile[] = "/snowmere";
#endif

// A message box when there is a display, otherwise the same text on stderr.
void ReportError(const std::string& caption, const std::string& text) {
  if (!plat::ShowErrorBox(caption, text))
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), plat::NormalizeLineBreaks(text).c_str());
}

#ifndef _WIN32
// "/usr/bin/../libexec/x" -> "/usr/libexec/x" (lexically; links are kept).
std::string Normalize(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string p = path.substr(start, slash - start);
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!p.empty() && p != ".") {
      parts.push_back(p);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The saver: in $SNOWMERE_DIR when set; otherwise where an install put it
// relative to hollymark (<prefix>/libexec/xscreensaver beside
// <prefix>/bin), beside hollymark, or in the configured install directory.
// When none holds it, the path beside hollymark (for the message).
std::string SaverPath() {
  const std::string dir = plat::SaverDirectory();
  const char* env = std::getenv("SNOWMERE_DIR");
  if ((env && env[0]) || dir.empty()) return dir + kSaverFile;
  const std::string candidates[] = {
      Normalize(dir + "/" + SNOWMERE_SAVER_DIR_FROM_BIN + kSaverFile),
      dir + kSaverFile,
      std::string(SNOWMERE_SAVER_DIR) + kSaverFile,
  };
  for (const std::string& c : candidates)
    if (plat::FileExists(c)) return c;
  return dir + kSaverFile;
}

// Makes the saver XScreenSaver's one display mode when the user has
// XScreenSaver: a ~/.xscreensaver file, or the daemon on the search path.
// The daemon re-reads the file when it changes, so a running one picks the
// choice up by itself. Empty when done or not applicable, else the error.
std::string SelectInXScreenSaver(const std::string& saver) {
  const std::string home = plat::HomeDirectory();
  if (home.empty()) return "";
  const std::string file = home + "/.xscreensaver";
  const std::string shown = plat::DisplayPath(file);
  // One transaction: another editor (the daemon's settings, a second
  // hollymark) must not interleave its own read and replace with ours.
  plat::FileRead current = plat::ReadUserFile(file);
  if (current.State == plat::FileRead::Failed) return shown + ": " + current.Cause;
  if (current.State == plat::FileRead::Missing && plat::FindOnSearchPath("xscreensaver").empty()) return "";
  plat::FileLock lock(file);
  if (!lock.Locked()) return lock.Error();
  current = plat::ReadUserFile(file);
  if (current.State == plat::FileRead::Failed) return shown + ": " + current.Cause;
  const std::string& text = current.Data;
  // The daemon's own list, used by it when the file has none.
  std::string defaults;
  if (!plat::ReadWholeFile("/etc/X11/app-defaults/XScreenSaver", defaults))
    plat::ReadWholeFile("/usr/share/X11/app-defaults/XScreenSaver", defaults);

  auto isOurs = [&saver](const std::string& program) {
    if (program == saver) return true;
    if (program.find('/') != std::string::npos) return program[0] == '/' && plat::SameFile(program, saver);
    // A bare name: the daemon finds it in its own directory or on $PATH.
    if (program != "snowmere") return false;
    const std::string onPath = plat::FindOnSearchPath(program);
    return plat::SameFile("/usr/libexec/xscreensaver/snowmere", saver) ||
           (!onPath.empty() && plat::SameFile(onPath, saver));
  };
  xss::TSelectResult r = xss::SelectSaver(text, saver, defaults, isOurs);
  if (r.Selected < 0) return shown + ": " + r.Error + "; left unchanged";
  if (!r.Changed) return "";
  // The previous file stays as ~/.xscreensaver.bak, to undo the change.
  if (current.State == plat::FileRead::Ok) {
    std::string error = plat::ReplaceFileAtomically(file + ".bak", text, 0600);
    if (!error.empty()) return error + "; " + shown + " left unchanged";
  }
  return plat::ReplaceFileAtomically(file, r.Text);
}
#endif

}  // namespace

int main() {
#ifdef _WIN32
  const std::vector<std::string> tried =
      hm::SaverCandidates(plat::SaverDirectory(), plat::win32::ExecutableDirectory());
  const std::string path = hm::FindSaver(tried);
  if (path.empty()) {
    ReportError("Snowmere", hm::NotLocatedMessage(tried));
    return 1;
  }
  // Writing our choice would change nothing and starting the saver would
  // suggest it worked: say why instead.
  const std::string obstacle = hm::PolicyObstacle(path);
  if (!obstacle.empty()) {
    ReportError("Snowmere", obstacle + "\n\r\n\r" + "Please ask your administrator.");
    return 1;
  }
#else
  const std::string path = SaverPath();
  if (!plat::FileExists(path)) {
    ReportError("Snowmere", "ScreenSaver \"" + path + "\" not located" + "\n\r\n\r" + "Please re-install Snowmere");
    return 1;
  }
#endif

  {
    std::string why;
    std::unique_ptr<plat::RegistryKey> key = plat::OpenCurrentUserKey("Control Panel\\Desktop", false, &why);
    if (!key) {
      ReportError("hollymark",
                  why.empty() ? "Failed to open the settings key 'HKEY_CURRENT_USER\\Control Panel\\Desktop'" : why);
      return 1;
    }
    try {
      key->WriteString("SCRNSAVE.EXE", path);
    } catch (const plat::RegistryError& e) {
      ReportError("hollymark", e.what());
      return 1;
    }
  }

  int status = 0;
#ifdef _WIN32
  // As the display settings do when a screen saver is chosen.
  if (!plat::win32::SetScreenSaverActive()) {
    ReportError("hollymark", "The screen saver could not be switched on.");
    status = 1;
  }
#else
  const std::string error = SelectInXScreenSaver(path);
  if (!error.empty()) {
    ReportError("hollymark", "Snowmere could not be selected in XScreenSaver: " + error);
    status = 1;
  }
#endif

  // The path is handed over as the program itself, not as a command line to
  // be split, so no character in it can change what runs or its arguments.
  plat::StartProgram(path);
  return status;
}
