// The screen saver's command line: splitting a Windows command line into
// words, the mode table, window ids, and the one place where every argument
// and the XScreenSaver environment are read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "settings.h"

// The arguments of a whole command line (the words after the program's own
// name, up to the first empty one). Characters 1..32 separate words; a pair
// of double quotes at the start of a word is skipped; a double quote opens a
// stretch up to the next one (or the end) whose characters belong to the
// word, the quotes themselves dropped.
std::vector<std::string> SplitCommandLine(const std::string& Line);

enum class TRunMode {
  Interactive,  // no argument
  Settings,     // second character of the first argument c/C
  Preview,      // p/P: draw into the window of the second argument
  ScreenSaver,  // anything else
  Embedded,     // hosted by XScreenSaver: draw into its window, input is the host's
};

// The mode table: only the first argument's second character counts.
TRunMode ModeOf(const std::vector<std::string>& Args);

// A window id, decimal or 0x hex, non-zero, at most 32 bits (X11 window ids
// and Windows window handles both are; a longer number is refused rather than
// cut to its low bits).
bool ParseWindowId(const std::string& Text, plat::WindowId& Out);

// A word of the command line as it is echoed in a message: at most 40
// characters (a longer one ends in "...").
std::string EchoArgument(const std::string& Word);

// Options that override the stored settings for one run (XScreenSaver's
// settings pass them): "--trails" / "--no-trails", "--time" / "--no-time",
// with one dash as well. None has c or p as its second character, so one
// that comes first selects the screen saver mode like any other word.
// The frame pace as well (every platform): "--max-fps N" (or "--max-fps=N":
// frames per second at most, a whole number from 1 to 1000), "--delay USECS"
// (XScreenSaver's frame-rate slider: at least USECS microseconds between
// frames, 0 to 1000000; 0 lifts a stored cap) and "--battery-full-speed".
struct TSettingOverrides {
  std::optional<bool> ShowTrail;
  std::optional<bool> ShowTime;
  std::optional<int> MaxFps;  // 0: no cap
  std::optional<bool> BatteryFullSpeed;
};

// The pace options among Args into O; a later one wins. An unusable value
// (missing, not a whole number, out of range) gives the message for it and
// leaves O as it was for that option.
std::string ParsePaceOptions(const std::vector<std::string>& Args, TSettingOverrides& O);

// The options among Args, wherever they stand; a later one wins.
TSettingOverrides ParseSettingOverrides(const std::vector<std::string>& Args);

// Sets the settings the options name, leaving the others as loaded.
void ApplySettingOverrides(const TSettingOverrides& O, TSettings& S);

// What a run shows besides the scene. "--fps" (one dash works too, anywhere,
// on every platform): the statistics line is also drawn under the clock.
// "--window" (Linux): the interactive mode in a normal, decorated, resizable
// window with the pointer shown.
// "--wallpaper" (Linux, Wayland): the scene on the desktop's background
// layer of every output, taking no input; it runs as a screen saver start.
struct TViewOptions {
  bool ShowFps = false;
  bool Windowed = false;
  bool Wallpaper = false;
};

// The display system a run uses (Linux): chosen from the session unless
// "--x11" or "--wayland" (anywhere; taken out of the arguments) forces one.
// The last of the two wins.
enum class TBackend { Auto, X11, Wayland };

// A request answered without running anything (Linux): "--help" / "-h",
// "--version" and "--end-saver" (ends the session's running /s, for an idle
// tool's resume command), taken only as the first argument, before the mode
// rule.
enum class TInfoRequest { None, Help, Version, EndSaver };

struct TLaunch {
  TRunMode Mode = TRunMode::Interactive;
  TInfoRequest Info = TInfoRequest::None;
  // The arguments the main window sees ("with arguments" = not empty).
  std::vector<std::string> Args;
  // The window to draw into instead of the main window; 0 for none.
  plat::WindowId Target = 0;
  // Settings mode: the caller's window ("/c:HWND") the dialog is modal to;
  // 0 for none (no handle, or one that is no window id).
  plat::WindowId Owner = 0;
  // Why the command line cannot be run (a bad window id); empty when fine.
  std::string Error;
  // Settings this run uses whatever is stored.
  TSettingOverrides Overrides;
  TViewOptions View;
  TBackend Backend = TBackend::Auto;
};

// Reads the arguments and, when set, the XScreenSaver host window
// (XSCREENSAVER_WINDOW, null when unset). "--window-id ID" anywhere, or the
// environment variable outside the settings mode, selects the embedded mode.
// On Linux "--window" anywhere selects the windowed interactive mode (it is
// taken out of the arguments, so the interactive input rules apply).
TLaunch ParseLaunch(std::vector<std::string> Args, const char* XScreenSaverWindow);

// The words taken before the mode rule and the options of this platform.
extern const bool ShellExtensions;

// The usage text of --help (modes, options, files, environment) and the
// text of --version: the version, the copyright line of LICENSE and the
// licence.
std::string UsageText();
std::string VersionText();

inline constexpr const char kCopyrightLine[] = "Copyright (c) 2026 the Snowmere authors";
inline constexpr const char kLicenceLine[] =
    "MIT licence: free to use, copy, change and share; no warranty (see LICENSE).";
