// hollymark: writes the installed saver's path into the current user's
// "SCRNSAVE.EXE" setting under "Control Panel\Desktop" and starts the saver.
// On Windows it looks in the Windows directory, then beside itself (a
// per-user install), also switches the screen saver on, and stops with a
// message when a group policy imposes another screen saver or switches the
// screen saver off. On Linux it also makes the saver XScreenSaver's display
// mode when the user has XScreenSaver, or, in a Wayland session, sets up
// the idle start (a systemd user unit running swayidle, or the line to add
// to the compositor's configuration where there is no user manager), and
// takes --help, --version, --timeout and --undo (those changes put back).
// No window of its own; on X11 its only visible output is an error message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "idle_unit.h"
#include "idle_unit_template.h"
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

// The note beside ~/.xscreensaver saying what hollymark wrote there (a
// checksum and the size) and whether the previous file went to
// ~/.xscreensaver.bak, so that --undo puts back only a file nobody has
// changed since.
const char kNoteSuffix[] = ".hollymark";

std::string Checksum(const std::string& data) {  // FNV-1a, 64 bits
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : data) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char text[64];
  std::snprintf(text, sizeof text, "fnv1a64:%016llx:%llu", static_cast<unsigned long long>(h),
                static_cast<unsigned long long>(data.size()));
  return text;
}

std::string UndoNote(const std::string& written, bool previous) {
  return "# hollymark changed ~/.xscreensaver; \"hollymark --undo\" puts the previous one back.\n"
         "written " +
         Checksum(written) + "\nprevious " + (previous ? "yes" : "no") + "\n";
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
  const bool previous = current.State == plat::FileRead::Ok;
  if (previous) {
    std::string error = plat::ReplaceFileAtomically(file + ".bak", text, 0600);
    if (!error.empty()) return error + "; " + shown + " left unchanged";
  }
  // The note first: should the file then not be replaced, --undo finds a
  // file other than the noted one and refuses.
  std::string error = plat::ReplaceFileAtomically(file + kNoteSuffix, UndoNote(r.Text, previous), 0600);
  if (!error.empty()) return error + "; " + shown + " left unchanged";
  return plat::ReplaceFileAtomically(file, r.Text);
}

// A Wayland session: the idle start is set up there, not XScreenSaver.
bool OnWayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (type && std::string(type) == "wayland");
}

// $XDG_CONFIG_HOME/systemd/user/snowmere-idle.service (default under
// ~/.config); empty without a home directory.
std::string IdleUnitPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const std::string home = plat::HomeDirectory();
    if (home.empty()) return "";
    base = home + "/.config";
  }
  return base + "/systemd/user/" + hm::kIdleUnitName;
}

// Whether systemd's user manager answers; its environment into Env.
bool UserManager(std::string& Env) {
  if (plat::FindOnSearchPath("systemctl").empty()) return false;
  return plat::RunProgram({"systemctl", "--user", "show-environment"}, &Env) == 0;
}

bool Mentions(const std::string& Env, const std::string& Name) {
  return Env.compare(0, Name.size() + 1, Name + "=") == 0 || Env.find("\n" + Name + "=") != std::string::npos;
}

// The idle start of a Wayland session: a systemd user unit running swayidle
// (written to the user's own unit folder, since it names this saver and the
// user's timeout; the packaged unit is there for those who enable it by
// hand), enabled and started; where the user manager does not answer or
// knows no Wayland session, the line to add to the compositor's
// configuration, which hollymark never edits. Says what was done on stdout;
// 0, or 1 after an error said on stderr.
int SetUpIdleStart(const std::string& saver, unsigned timeout) {
  auto fail = [](const std::string& text) {
    std::fprintf(stderr, "hollymark: %s\n", text.c_str());
    return 1;
  };
  const std::string swayidle = plat::FindOnSearchPath("swayidle");
  if (swayidle.empty())
    return fail("swayidle starts the saver when a Wayland session is idle, and it is not installed: install it "
                "(Debian package swayidle), then run hollymark again");
  if (!hm::WritablePath(saver) || !hm::WritablePath(swayidle))
    return fail("the path \"" + saver + "\" cannot be written into a command line");
  const std::string line = hm::IdleCommandLine(swayidle, saver, timeout);
  std::string env, why;
  if (!UserManager(env))
    why = "systemd's user manager does not answer";
  else if (!Mentions(env, "WAYLAND_DISPLAY"))
    why = "systemd's user manager does not know this Wayland session (no WAYLAND_DISPLAY in its environment)";
  if (!why.empty()) {
    std::printf("hollymark: %s, so nothing was installed.\n"
                "To start Snowmere after %u s of idle time, add this line to sway's configuration\n"
                "(~/.config/sway/config):\n"
                "  exec %s\n"
                "or have your compositor run this command when the session starts:\n"
                "  %s\n"
                "To undo, remove that line again.\n",
                why.c_str(), timeout, line.c_str(), line.c_str());
    return 0;
  }
  const std::string unit = IdleUnitPath();
  if (unit.empty()) return fail("no home directory for the unit");
  const std::string shown = plat::DisplayPath(unit);
  plat::FileRead current = plat::ReadUserFile(unit, 1u << 20);
  if (current.State == plat::FileRead::Failed) return fail(shown + ": " + current.Cause);
  if (current.State == plat::FileRead::Ok && current.Data.compare(0, std::strlen(hm::kIdleUnitMark), hm::kIdleUnitMark) != 0)
    return fail(shown + " was not written by hollymark; left as it is");
  std::string error = plat::MakeDirectories(unit.substr(0, unit.rfind('/')));
  if (error.empty())
    error = plat::ReplaceFileAtomically(unit, hm::IdleUnitText(kIdleUnitTemplate, swayidle, saver, timeout), 0644);
  if (!error.empty()) return fail(error);
  plat::RunProgram({"systemctl", "--user", "daemon-reload"});
  const int rc = plat::RunProgram({"systemctl", "--user", "enable", "--now", hm::kIdleUnitName});
  if (rc != 0)
    return fail("wrote " + shown + ", but \"systemctl --user enable --now " + hm::kIdleUnitName +
                "\" failed (status " + std::to_string(rc) + "); \"hollymark --undo\" removes it");
  std::printf("hollymark: Snowmere now starts after %u s of idle time in this Wayland session:\n"
              "%s runs\n"
              "  %s\n"
              "and is enabled and started (systemctl --user enable --now %s).\n"
              "To undo: hollymark --undo\n",
              timeout, shown.c_str(), line.c_str(), hm::kIdleUnitName);
  // The unit comes back at each login with graphical-session.target, which
  // not every compositor starts.
  if (plat::RunProgram({"systemctl", "--user", "is-active", "--quiet", "graphical-session.target"}) != 0)
    std::printf("Your session has not started graphical-session.target: unless your compositor starts it at\n"
                "login, add this line to its configuration for the next logins (sway's shown;\n"
                "remove it again to undo):\n"
                "  exec %s\n",
                line.c_str());
  return 0;
}

// The idle start's unit, when hollymark wrote it: disabled, stopped and
// removed. True when there was one (said on stdout); Error set on failure.
bool UndoIdleStart(std::string& Error) {
  const std::string unit = IdleUnitPath();
  if (unit.empty()) return false;
  plat::FileRead current = plat::ReadUserFile(unit, 1u << 20);
  if (current.State != plat::FileRead::Ok ||
      current.Data.compare(0, std::strlen(hm::kIdleUnitMark), hm::kIdleUnitMark) != 0)
    return false;
  std::string env;
  if (UserManager(env)) {
    plat::RunProgram({"systemctl", "--user", "disable", "--now", hm::kIdleUnitName});
  } else {
    // What "enable" made, without a manager to ask.
    const std::string wants = unit.substr(0, unit.rfind('/')) + "/graphical-session.target.wants/" + hm::kIdleUnitName;
    if (plat::SameFile(wants, unit)) plat::RemoveFile(wants);
  }
  Error = plat::RemoveFile(unit);
  if (!Error.empty()) return true;
  if (!env.empty()) plat::RunProgram({"systemctl", "--user", "daemon-reload"});
  std::printf("%s: disabled and removed; Snowmere no longer starts when the session is idle\n",
              plat::DisplayPath(unit).c_str());
  return true;
}

// hollymark --undo: the idle start's unit disabled and removed when
// hollymark wrote it, and ~/.xscreensaver back as it was before hollymark
// changed it (the .bak put back, or the file removed when hollymark made
// it), only when it still is what hollymark wrote. Messages go to stderr.
int Undo() {
  auto fail = [](const std::string& text) {
    std::fprintf(stderr, "hollymark: %s\n", text.c_str());
    return 1;
  };
  std::string unitError;
  const bool unitUndone = UndoIdleStart(unitError);
  if (!unitError.empty()) return fail(unitError);
  const std::string home = plat::HomeDirectory();
  if (home.empty()) return unitUndone ? 0 : fail("no home directory");
  const std::string file = home + "/.xscreensaver", bak = file + ".bak", note = file + kNoteSuffix;
  const std::string shown = plat::DisplayPath(file);
  plat::FileLock lock(file);
  if (!lock.Locked()) return fail(lock.Error());

  plat::FileRead n = plat::ReadUserFile(note, 4096);
  if (n.State == plat::FileRead::Missing)
    return unitUndone ? 0 : fail("nothing to undo: hollymark has not changed " + shown);
  if (n.State == plat::FileRead::Failed) return fail(plat::DisplayPath(note) + ": " + n.Cause);
  std::string written, previous;
  for (std::size_t at = 0; at < n.Data.size();) {
    std::size_t end = n.Data.find('\n', at);
    if (end == std::string::npos) end = n.Data.size();
    const std::string line = n.Data.substr(at, end - at);
    if (line.compare(0, 8, "written ") == 0) written = line.substr(8);
    if (line.compare(0, 9, "previous ") == 0) previous = line.substr(9);
    at = end + 1;
  }
  if (written.empty() || (previous != "yes" && previous != "no"))
    return fail(plat::DisplayPath(note) + ": not a note hollymark wrote; nothing changed");

  plat::FileRead current = plat::ReadUserFile(file);
  if (current.State == plat::FileRead::Failed) return fail(shown + ": " + current.Cause + "; nothing changed");
  if (current.State == plat::FileRead::Missing || Checksum(current.Data) != written)
    return fail(shown + " has changed since hollymark wrote it; left as it is" +
                (previous == "yes" ? " (the earlier file is " + plat::DisplayPath(bak) + ")" : std::string()));

  std::string error;
  if (previous == "yes") {
    plat::FileRead before = plat::ReadUserFile(bak);
    if (before.State != plat::FileRead::Ok)
      return fail(plat::DisplayPath(bak) + ": " + (before.State == plat::FileRead::Missing ? "missing" : before.Cause) +
                  "; nothing changed");
    error = plat::ReplaceFileAtomically(file, before.Data);
    if (error.empty()) error = plat::RemoveFile(bak);
  } else {
    error = plat::RemoveFile(file);
  }
  if (error.empty()) error = plat::RemoveFile(note);
  if (!error.empty()) return fail(error);
  std::printf("%s\n", previous == "yes" ? (shown + " is back as it was before hollymark changed it").c_str()
                                        : (shown + " removed: hollymark had made it").c_str());
  return 0;
}

const char kUsage[] =
    "Usage: hollymark [OPTION]\n"
    "Makes Snowmere the current user's screen saver and starts it: stores the\n"
    "saver's path in the settings and, for XScreenSaver users, makes it the one\n"
    "display mode in ~/.xscreensaver (the previous file is kept as\n"
    "~/.xscreensaver.bak). In a Wayland session it sets up the idle start\n"
    "instead: a systemd user unit, snowmere-idle.service, that runs swayidle,\n"
    "enabled and started; without systemd's user manager it prints the line to\n"
    "add to the compositor's configuration.\n"
    "\n"
    "Options:\n"
    "  --timeout SECONDS  the idle time before the saver starts on Wayland\n"
    "                (1 to 86400; default 300)\n"
    "  --undo        disable and remove the unit hollymark wrote, and put\n"
    "                ~/.xscreensaver back as it was before hollymark changed\n"
    "                it; refused when it has been changed since\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Files:\n"
    "  ~/.xscreensaver, ~/.xscreensaver.bak, ~/.xscreensaver.hollymark\n"
    "  $XDG_CONFIG_HOME/systemd/user/snowmere-idle.service\n"
    "  $XDG_CONFIG_HOME/snowmere/registry.reg (default ~/.config/snowmere/registry.reg)\n"
    "\n"
    "Environment:\n"
    "  SNOWMERE_DIR      the folder holding the saver (default: where it was installed)\n"
    "  HOME              where ~/.xscreensaver is\n"
    "  XDG_CONFIG_HOME   where the settings and the unit are stored\n"
    "  WAYLAND_DISPLAY, XDG_SESSION_TYPE  a Wayland session when the first is\n"
    "                    set or the second is \"wayland\"\n";

// The options; -1 when there is none (but --timeout) and hollymark does its
// work, with Timeout set when --timeout was given.
int RunOptions(int argc, char** argv, unsigned& Timeout) {
  if (argc < 2) return -1;
  const std::string a = argv[1];
  if (a == "--timeout" || a.compare(0, 10, "--timeout=") == 0) {
    const bool joined = a != "--timeout";
    if (!joined && argc < 3) {
      std::fprintf(stderr, "hollymark: --timeout needs a number of seconds (see hollymark --help)\n");
      return 2;
    }
    const std::string v = joined ? a.substr(10) : argv[2];
    if (argc > (joined ? 2 : 3)) {
      std::fprintf(stderr, "hollymark: too many arguments (see hollymark --help)\n");
      return 2;
    }
    if (!hm::ParseTimeout(v, Timeout)) {
      const std::string shown = v.size() > 40 ? v.substr(0, 37) + "..." : v;
      std::fprintf(stderr, "hollymark: --timeout: '%s' is not a number of seconds from 1 to %u\n", shown.c_str(),
                   hm::kMaxIdleTimeout);
      return 2;
    }
    return -1;
  }
  if (argc > 2) {
    std::fprintf(stderr, "hollymark: too many arguments (see hollymark --help)\n");
    return 2;
  }
  if (a == "--help" || a == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (a == "--version") {
    std::printf("hollymark %s\nCopyright (c) 2026 the Snowmere authors\n"
                "MIT licence: free to use, copy, change and share; no warranty (see LICENSE).\n",
                SNOWMERE_VERSION);
    return 0;
  }
  if (a == "--undo") return Undo();
  std::string shown = a.size() > 40 ? a.substr(0, 37) + "..." : a;
  std::fprintf(stderr, "hollymark: unknown option '%s' (see hollymark --help)\n", shown.c_str());
  return 2;
}
#endif

}  // namespace

#ifdef _WIN32
int main() {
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
int main(int argc, char** argv) {
  unsigned timeout = 0;
  const int optionStatus = RunOptions(argc, argv, timeout);
  if (optionStatus >= 0) return optionStatus;
  const bool wayland = OnWayland();
  if (timeout && !wayland) {
    std::fprintf(stderr, "hollymark: --timeout sets the idle time in a Wayland session; on X11 the screen saver's "
                         "own settings set it\n");
    return 2;
  }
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
  if (wayland) {
    // XScreenSaver cannot cover a Wayland session: its file is left alone.
    status = SetUpIdleStart(path, timeout ? timeout : hm::kDefaultIdleTimeout);
  } else {
    const std::string error = SelectInXScreenSaver(path);
    if (!error.empty()) {
      ReportError("hollymark", "Snowmere could not be selected in XScreenSaver: " + error);
      status = 1;
    }
  }
#endif

  // The path is handed over as the program itself, not as a command line to
  // be split, so no character in it can change what runs or its arguments.
  plat::StartProgram(path);
  return status;
}
