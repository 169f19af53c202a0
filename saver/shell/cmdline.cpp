/*
 * Turns the process's command line and the XScreenSaver window variable into a TLaunch.
 * SplitCommandLine yields the words after the program's name. ParseLaunch first runs the mode
 * parse, which takes out info requests, display-system words, view options and the window id in a
 * fixed order, then reads the pace options from the same words as given. Display flags and pace
 * values both land in TLaunch::Overrides, and ApplySettingOverrides copies only the display flags
 * onto loaded settings. Errors are kept as message text rather than thrown, and the first one
 * found wins.
 */
#include "cmdline.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "settings_store.h"

#ifndef SNOWMERE_VERSION
// Used when the build passes no version, so --version still prints a complete first line.
#define SNOWMERE_VERSION "unknown"
#endif

#ifdef _WIN32
// On Windows no word is taken out before the mode rule: --help, --x11, --window and the like stay
// ordinary words there.
const bool ShellExtensions = false;
#else
const bool ShellExtensions = true;
#endif

// Example: the line `prog /p "12 34"` gives "/p" and "12 34", and `a"b c"d` is the single word "ab
// cd".
std::vector<std::string> SplitCommandLine(const std::string& Line) {
  // Stop at an embedded NUL, as a C command line would.
  const std::string s = Line.substr(0, Line.find('\0'));
  // Every control character and the space count as blanks, so a tab or a newline separates words
  // too.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    // Blanks and leading "" pairs are skipped together, so `a "" b` yields a and b, and the empty
    // pair does not end the list.
    for (;;) {
      while (i < s.size() && blank(s[i])) ++i;
      if (i + 1 < s.size() && s[i] == '"' && s[i + 1] == '"')
        i += 2;
      else
        break;
    }
    std::string w;
    while (i < s.size() && !blank(s[i])) {
      if (s[i] == '"') {
        ++i;
        while (i < s.size() && s[i] != '"') w += s[i++];
        if (i < s.size()) ++i;
      } else {
        w += s[i++];
      }
    }
    // w stays empty only at the end of the line (a lone trailing quote included), so this is where
    // splitting stops.
    if (w.empty()) break;
    words.push_back(w);
  }
  // The first word is the program's own name.
  if (!words.empty()) words.erase(words.begin());
  return words;
}

TRunMode ModeOf(const std::vector<std::string>& Args) {
  if (Args.empty()) return TRunMode::Interactive;
  // A one-character first word has no second character to test, so "s" or "-" runs the screen
  // saver; "--trails" does too, its second character being '-'.
  if (Args[0].size() < 2) return TRunMode::ScreenSaver;
  char c = Args[0][1];
  // Only ASCII lowercase letters are raised, so "/c" and "/C" match alike, and "/c:1234" is the
  // settings mode.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == 'C') return TRunMode::Settings;
  if (c == 'P') return TRunMode::Preview;
  return TRunMode::ScreenSaver;
}

bool ParseWindowId(const std::string& Text, plat::WindowId& Out) {
  // Surrounding spaces, tabs and line ends are ignored; text of only those is refused.
  size_t b = Text.find_first_not_of(" \t\r\n");
  size_t e = Text.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  std::string t = Text.substr(b, e - b + 1);
  int base = 10;
  size_t start = 0;
  // The 0x prefix needs at least one digit after it: "0x" alone is read as decimal and fails on
  // the x.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    start = 2;
  }
  unsigned long long v = 0;
  const unsigned long long max = 0xFFFFFFFFull;
  for (size_t i = start; i < t.size(); ++i) {
    char c = t[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // This rejects v * base + d > 0xFFFFFFFF before it is computed. Example: v = 429496729 and
    // digit 6 give (4294967295 - 6) / 10 = 429496728 < v, so "4294967296" is refused.
    if (v > (max - static_cast<unsigned long long>(d)) / static_cast<unsigned long long>(base)) return false;
    v = v * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(d);
  }
  // Zero is refused, so "0" and "0x0" fail like unreadable text.
  if (v == 0) return false;
  Out = static_cast<plat::WindowId>(v);
  return true;
}

std::string EchoArgument(const std::string& Word) {
  // Example: a 41-character word comes back as its first 37 characters plus "...", 40 in all.
  if (Word.size() <= 40) return Word;
  return Word.substr(0, 37) + "...";
}

namespace {

// The option a word names: "--name" or "-name"; empty for any other word.
std::string OptionName(const std::string& a) {
  // "--trails" and "-trails" both give "trails", and "---x" gives "-x". "--" alone gives an empty
  // name, which matches no option.
  return a.compare(0, 2, "--") == 0 ? a.substr(2) : a.compare(0, 1, "-") == 0 ? a.substr(1) : "";
}

}  // namespace

TSettingOverrides ParseSettingOverrides(const std::vector<std::string>& Args) {
  TSettingOverrides O;
  for (const std::string& a : Args) {
    const std::string name = OptionName(a);
    // Each match overwrites the field, so in "--trails --no-trails" the last one decides. A word
    // naming none leaves the field unset.
    if (name == "trails") O.ShowTrail = true;
    if (name == "no-trails") O.ShowTrail = false;
    if (name == "time") O.ShowTime = true;
    if (name == "no-time") O.ShowTime = false;
  }
  return O;
}

namespace {

// A whole decimal number from 0 to Max, nothing else; false otherwise.
bool ParseCount(const std::string& Text, long Max, long& Out) {
  // At most nine digits keeps v below one billion, so the multiply below cannot overflow a long.
  // Empty text, a sign or a space is refused.
  if (Text.empty() || Text.size() > 9) return false;
  long v = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > Max) return false;
  Out = v;
  return true;
}

}  // namespace

std::string ParsePaceOptions(const std::vector<std::string>& Args, TSettingOverrides& O) {
  std::string error;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string name = OptionName(Args[i]);
    if (name == "battery-full-speed") {
      O.BatteryFullSpeed = true;
      continue;
    }
    // Prefix tests let "max-fps=N" and "delay=N" through; the check below then skips names that
    // only start the same way, such as "max-fpsx".
    const bool fps = name.compare(0, 7, "max-fps") == 0;
    const bool delay = name.compare(0, 5, "delay") == 0;
    const std::string flag = fps ? "max-fps" : "delay";
    if (!fps && !delay) continue;
    std::string value;
    if (name.size() > flag.size()) {
      if (name[flag.size()] != '=') continue;  // another option that starts alike
      value = name.substr(flag.size() + 1);
    } else if (i + 1 < Args.size()) {
      // The next word is consumed even when it turns out unusable, so it is never read as an
      // option itself.
      value = Args[++i];
    } else {
      // Only the first problem becomes the message; later options are still parsed and applied.
      if (error.empty()) error = "--" + flag + ": no " + (fps ? "frame rate" : "delay") + " given";
      continue;
    }
    long v = 0;
    if (fps) {
      // Zero is refused here: "--max-fps 0" is an error, while "--delay 0" is how a stored cap is
      // lifted.
      if (ParseCount(value, kMaxFpsLimit, v) && v >= 1)
        O.MaxFps = static_cast<int>(v);
      else if (error.empty())
        error = "--max-fps: '" + EchoArgument(value) + "' is not a frame rate (a whole number from 1 to " +
                std::to_string(kMaxFpsLimit) + ")";
    } else {
      // Rounded division: a delay of 16667 gives (1000000 + 8333) / 16667 = 60 frames a second,
      // and 1000000 gives 1. A delay of 1 would give 1000000, which is clamped to 1000.
      if (ParseCount(value, 1000000, v))
        // The cap nearest to the delay, at least one frame a second.
        O.MaxFps = v == 0 ? 0 : static_cast<int>(std::clamp((1000000 + v / 2) / v, 1L, long(kMaxFpsLimit)));
      else if (error.empty())
        error = "--delay: '" + EchoArgument(value) + "' is not a delay (microseconds from 0 to 1000000)";
    }
  }
  return error;
}

void ApplySettingOverrides(const TSettingOverrides& O, TSettings& S) {
  // An unset option leaves the loaded value alone. The pace fields are not applied here.
  if (O.ShowTrail) S.ShowTrail = *O.ShowTrail;
  if (O.ShowTime) S.ShowTime = *O.ShowTime;
}

namespace {

// Args is taken by value: the display-system words and the window id are removed from this copy,
// and what remains becomes L.Args.
TLaunch ParseLaunchMode(std::vector<std::string> Args, const char* XScreenSaverWindow) {
  TLaunch L;
  // Only the first word is tested, so "--fps --help" is no help request.
  if (ShellExtensions && !Args.empty()) {
    if (Args[0] == "--help" || Args[0] == "-h") {
      L.Info = TInfoRequest::Help;
      return L;
    }
    if (Args[0] == "--version") {
      L.Info = TInfoRequest::Version;
      return L;
    }
    if (Args[0] == "--end-saver") {
      L.Info = TInfoRequest::EndSaver;
      return L;
    }
  }
  L.Overrides = ParseSettingOverrides(Args);
  // --fps is read before any word is removed and counts in every mode, embedded and preview
  // included.
  for (const std::string& a : Args)
    if (OptionName(a) == "fps") L.View.ShowFps = true;
  if (ShellExtensions) {
    // The display system: a choice of the platform, not an argument of the
    // mode rule (`snowmere --wayland` is the interactive mode).
    std::vector<std::string> rest;
    for (const std::string& a : Args) {
      const std::string name = OptionName(a);
      if (name == "x11")
        L.Backend = TBackend::X11;
      else if (name == "wayland")
        L.Backend = TBackend::Wayland;
      else
        rest.push_back(a);
    }
    // From here on Args lacks --x11 and --wayland, so in "--wayland /s" the /s is the first word
    // and selects the screen saver.
    Args.swap(rest);
    auto isWallpaper = [](const std::string& a) { return OptionName(a) == "wallpaper"; };
    // Checked before --window, so a command line with both runs as wallpaper.
    if (std::any_of(Args.begin(), Args.end(), isWallpaper)) {
      // Not shown to input, never a host's: a screen saver start that no
      // interactive instance stops.
      L.View.Wallpaper = true;
      L.Mode = TRunMode::ScreenSaver;
      L.Args = Args;
      return L;
    }
    auto isWindow = [](const std::string& a) { return OptionName(a) == "window"; };
    if (std::any_of(Args.begin(), Args.end(), isWindow)) {
      // By hand, on a desktop: interactive rules, whatever else is given
      // (options keep their meaning) and whatever the environment says.
      L.View.Windowed = true;
      L.Mode = TRunMode::Interactive;
      // All words are dropped, not only --window, so "--window /s" still runs interactively.
      L.Args.clear();
      return L;
    }
  }
  // --window-id ID / --window-id=ID: a host window given by hand.
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const std::string flag = "--window-id";
    // Matches the exact word or its "=" form; "--window-idx" matches neither and stays an ordinary
    // word.
    if (a == flag || a.compare(0, flag.size() + 1, flag + "=") == 0) {
      std::string id;
      size_t n = 1;
      if (a == flag) {
        if (i + 1 < Args.size()) id = Args[i + 1];
        // Two words go even when no id follows; the erase below clamps to the end of Args.
        n = 2;
      } else {
        id = a.substr(flag.size() + 1);
      }
      // Only the first --window-id counts, and neither the mode rule nor XSCREENSAVER_WINDOW is
      // consulted after it.
      L.Mode = TRunMode::Embedded;
      if (a == flag && i + 1 >= Args.size())
        L.Error = "--window-id: no window id given";
      else if (!ParseWindowId(id, L.Target))
        L.Error = "--window-id: '" + EchoArgument(id) + "' is not a window id";
      // Example: "--window-id 0x40 --fps" leaves Args as "--fps".
      Args.erase(Args.begin() + static_cast<long>(i), Args.begin() + static_cast<long>(std::min(i + n, Args.size())));
      L.Args = Args;
      return L;
    }
  }
  L.Args = Args;
  L.Mode = ModeOf(Args);
  // The variable overrides /p and /s alike, but a settings run ignores it; an empty value counts
  // as unset.
  if (XScreenSaverWindow && *XScreenSaverWindow && L.Mode != TRunMode::Settings) {
    L.Mode = TRunMode::Embedded;
    if (!ParseWindowId(XScreenSaverWindow, L.Target))
      L.Error = "XSCREENSAVER_WINDOW: '" + EchoArgument(XScreenSaverWindow) + "' is not a window id";
    return L;
  }
  // The preview's window is the second word; later words are not read for it.
  if (L.Mode == TRunMode::Preview && Args.size() >= 2 && !ParseWindowId(Args[1], L.Target))
    L.Error = "/p: '" + EchoArgument(Args[1]) + "' is not a window id";
  // A preview with nothing to draw into is a mistake of the caller, as
  // --window-id without an id is (Windows keeps its own rule: the window
  // binds to itself and the program ends at its first frame).
  if (ShellExtensions && L.Mode == TRunMode::Preview && Args.size() < 2) L.Error = "/p: no window id given";
  // The display settings pass their window as "/c:HWND". A handle that does
  // not read as one opens the dialog on its own, as plain /c does.
  if (L.Mode == TRunMode::Settings) {
    // Args[0] exists here, since only a first word selects the settings mode. Example: "/c:1234"
    // sets Owner to 1234, while "/c:abc", "/c:" and plain "/c" leave it 0.
    std::string::size_type colon = Args[0].find(':');
    if (colon != std::string::npos && !ParseWindowId(Args[0].substr(colon + 1), L.Owner)) L.Owner = 0;
  }
  return L;
}

}  // namespace

TLaunch ParseLaunch(std::vector<std::string> Args, const char* XScreenSaverWindow) {
  // The pace options are read from Args as passed, not from the copy the mode parse trimmed.
  TLaunch L = ParseLaunchMode(Args, XScreenSaverWindow);
  // An info request skips the pace options, so "--help --max-fps 0" prints help with no error.
  if (L.Info != TInfoRequest::None) return L;
  const std::string error = ParsePaceOptions(Args, L.Overrides);
  // A mode error is kept over a pace error; the pace message shows only when the mode parse found
  // nothing.
  if (L.Error.empty()) L.Error = error;
  return L;
}

std::string VersionText() {
  return std::string("snowmere ") + SNOWMERE_VERSION + "\n" + kCopyrightLine + "\n" + kLicenceLine + "\n";
}

std::string UsageText() {
  // The text lists what ParseLaunchMode and ParsePaceOptions read, so an option added there needs
  // its line here.
  return "Usage: snowmere [MODE] [OPTION...]\n"
         "A snowy winter landscape with a small predator-prey ecosystem, drawn with OpenGL.\n"
         "\n"
         "Modes (only the second character of the first argument counts):\n"
         "  (none)            interactive: the mouse swings the camera, keys and clicks\n"
         "                    follow another predator, Esc ends\n"
         "  /s                screen saver, full screen: a key (not space), a click or a\n"
         "                    mouse move ends it\n"
         "  /c                the settings dialog\n"
         "  /p ID             preview: draw into the X window ID (decimal or 0x hex)\n"
         "  --window-id ID    as an XScreenSaver display mode: draw into window ID\n"
         "\n"
         "Options:\n"
         "  --window          interactive, in a normal resizable window\n"
         "  --wallpaper       the scene as the desktop's background on every output\n"
         "                    (Wayland compositors with a layer shell)\n"
         "  --x11, --wayland  use this display system (by default Wayland when\n"
         "                    WAYLAND_DISPLAY names a running compositor, except for\n"
         "                    /p and XScreenSaver, which are X11)\n"
         "  --fps             draw the frame statistics under the clock\n"
         "  --trails, --no-trails, --time, --no-time\n"
         "                    show or hide trails or the clock for this run\n"
         "  --max-fps N       draw at most N frames a second (1 to 1000; by default\n"
         "                    every refresh of the display, or the stored MaxFps)\n"
         "  --delay USECS     at least USECS microseconds between frames (0 to\n"
         "                    1000000; 0: no cap), as XScreenSaver's frame-rate slider\n"
         "                    passes it\n"
         "  --battery-full-speed\n"
         "                    on battery power, draw as fast as on mains (by default\n"
         "                    at half the refresh rate)\n"
         "  --root            accepted for XScreenSaver's command line (the window\n"
         "                    comes from XSCREENSAVER_WINDOW)\n"
         "  --end-saver       end the screen saver (/s) of this session if one runs, and\n"
         "                    exit (Wayland; for an idle tool's resume command)\n"
         "  -h, --help        show this help and exit\n"
         "  --version         show the version and exit\n"
         "--help, -h, --version and --end-saver are taken only as the first argument, before the mode rule.\n"
         "\n"
         "Files:\n"
         "  $XDG_CONFIG_HOME/snowmere/registry.reg (default ~/.config/snowmere/registry.reg)\n"
         "                    the stored settings\n"
         "\n"
         "Environment:\n"
         "  DISPLAY               the X display\n"
         "  WAYLAND_DISPLAY       the Wayland compositor\n"
         "  XSCREENSAVER_WINDOW   draw into this window (set by the XScreenSaver daemon)\n"
         "  XDG_CONFIG_HOME       where the settings are stored\n";
}
