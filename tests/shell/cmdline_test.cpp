#include "cmdline.h"

#include <gtest/gtest.h>

#include "stats.h"

using Words = std::vector<std::string>;

TEST(SplitCommandLine, WordsQuotesAndSeparators) {
  struct Case {
    const char* Line;
    Words Args;
  } cases[] = {
      {"snowmere.scr", {}},
      {"snowmere.scr /s", {"/s"}},
      {"  \"C:\\Program Files\\snowmere.scr\"   /p   1234  ", {"/p", "1234"}},
      {"snowmere.scr \"/p\" 1234", {"/p", "1234"}},                // a quoted first argument
      {"snowmere.scr \t/c:1234\r\n", {"/c:1234"}},                 // control characters separate
      {"snowmere.scr a\"b c\"d e", {"ab cd", "e"}},                // a quoted stretch inside a word
      {"snowmere.scr \"\" /s", {"/s"}},                            // a leading pair of quotes is skipped
      {"snowmere.scr \"unterminated stretch", {"unterminated stretch"}},
      {"snowmere.scr \"\x01\" /s", {"\x01", "/s"}},                // inside quotes nothing separates
      {"snowmere.scr caf\xE9 x", {"caf\xE9", "x"}},                // bytes above 127 are no separators
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.Line), c.Args) << c.Line;
}

TEST(SplitCommandLine, QuotePairsAndTheEndOfTheLine) {
  // Pairs of quotes before a word are skipped, so they make no empty word.
  EXPECT_EQ(SplitCommandLine("x /s \"\"\"\" /p"), Words({"/s", "/p"}));
  // The line ends at a NUL.
  EXPECT_EQ(SplitCommandLine(std::string("x /s\0/p 5", 9)), Words({"/s"}));
}

TEST(ModeOf, OnlyTheSecondCharacterOfTheFirstArgumentCounts) {
  struct Case {
    Words Args;
    TRunMode Mode;
  } cases[] = {
      {{}, TRunMode::Interactive},
      {{"/c:1234"}, TRunMode::Settings},
      {{"-C"}, TRunMode::Settings},
      {{"xc"}, TRunMode::Settings},
      {{"/config"}, TRunMode::Settings},
      {{"/p", "1234"}, TRunMode::Preview},
      {{"/P"}, TRunMode::Preview},
      {{"/s"}, TRunMode::ScreenSaver},
      {{"/S"}, TRunMode::ScreenSaver},
      {{"/a", "1234"}, TRunMode::ScreenSaver},
      {{"p"}, TRunMode::ScreenSaver},  // one character: no second one
      {{"/"}, TRunMode::ScreenSaver},
      {{"/\xE7"}, TRunMode::ScreenSaver},  // only ASCII letters are upper-cased
  };
  for (const Case& c : cases) EXPECT_EQ(ModeOf(c.Args), c.Mode) << (c.Args.empty() ? "" : c.Args[0]);
}

TEST(ParseWindowId, DecimalAndHexOnly) {
  struct Case {
    const char* Text;
    bool Ok;
    plat::WindowId Id;
  } cases[] = {
      {"1234", true, 1234},          {"0x2a00003", true, 0x2a00003}, {"0X1F", true, 0x1f},
      {" 77 ", true, 77},            {"0", false, 0},                 {"", false, 0},
      {"abc", false, 0},             {"12ab", false, 0},              {"-5", false, 0},
      {"+5", false, 0},              {"0x", false, 0},                {"1 2", false, 0},
      {"99999999999999999999999", false, 0},
      // Window ids are 32-bit: a longer number is refused, never cut to its
      // low bits (2^32 + 5 is no window 5).
      {"4294967295", true, 0xFFFFFFFFu}, {"0xFFFFFFFF", true, 0xFFFFFFFFu}, {"4294967296", false, 0},
      {"4294967301", false, 0},          {"0x100000005", false, 0},
  };
  for (const Case& c : cases) {
    plat::WindowId id = 0;
    EXPECT_EQ(ParseWindowId(c.Text, id), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(id, c.Id) << c.Text;
    }
  }
}

TEST(ParseLaunch, PreviewTargets) {
  TLaunch l = ParseLaunch({"/p", "1234"}, nullptr);
  EXPECT_EQ(l.Mode, TRunMode::Preview);
  EXPECT_EQ(l.Target, 1234u);
  EXPECT_TRUE(l.Error.empty());

  l = ParseLaunch({"/p"}, nullptr);
  EXPECT_EQ(l.Mode, TRunMode::Preview);
  EXPECT_EQ(l.Target, 0u);
  if (ShellExtensions)
    EXPECT_EQ(l.Error, "/p: no window id given");
  else
    EXPECT_TRUE(l.Error.empty());  // Windows: binds to its own window

  l = ParseLaunch({"/p", "window"}, nullptr);
  EXPECT_EQ(l.Error, "/p: 'window' is not a window id");

  // Only the preview reads a second argument.
  l = ParseLaunch({"/a", "junk"}, nullptr);
  EXPECT_EQ(l.Mode, TRunMode::ScreenSaver);
  EXPECT_EQ(l.Target, 0u);
  EXPECT_TRUE(l.Error.empty());
}

TEST(ParseLaunch, SettingsOwner) {
  struct Case {
    std::vector<std::string> Args;
    plat::WindowId Owner;
  } cases[] = {
      {{"/c:1234"}, 1234},  {{"/C:0x2a"}, 0x2a}, {{"/c"}, 0},
      {{"/c:"}, 0},         {{"/c:junk"}, 0},    {{"/c:99999999999"}, 0},  // not a 32-bit handle
      {{"/c", "1234"}, 0},  // only the colon form names an owner
  };
  for (const Case& c : cases) {
    TLaunch l = ParseLaunch(c.Args, nullptr);
    EXPECT_EQ(l.Mode, TRunMode::Settings) << c.Args[0];
    EXPECT_EQ(l.Owner, c.Owner) << c.Args[0];
    EXPECT_TRUE(l.Error.empty()) << c.Args[0];
  }
  EXPECT_EQ(ParseLaunch({"/p", "1234"}, nullptr).Owner, 0u);
}

TEST(ParseLaunch, XScreenSaverHost) {
  TLaunch l = ParseLaunch({}, "0x1e00007");
  EXPECT_EQ(l.Mode, TRunMode::Embedded);
  EXPECT_EQ(l.Target, 0x1e00007u);
  EXPECT_TRUE(l.Args.empty());

  l = ParseLaunch({"-root"}, "31457287");
  EXPECT_EQ(l.Mode, TRunMode::Embedded);
  EXPECT_EQ(l.Target, 31457287u);

  l = ParseLaunch({}, "garbage");
  EXPECT_FALSE(l.Error.empty());

  // The settings dialog stays the settings dialog.
  EXPECT_EQ(ParseLaunch({"/c"}, "0x10").Mode, TRunMode::Settings);
  // An empty variable is no host.
  EXPECT_EQ(ParseLaunch({}, "").Mode, TRunMode::Interactive);

  l = ParseLaunch({"--window-id", "0x400001"}, nullptr);
  EXPECT_EQ(l.Mode, TRunMode::Embedded);
  EXPECT_EQ(l.Target, 0x400001u);
  EXPECT_TRUE(l.Args.empty());

  l = ParseLaunch({"--window-id=42", "/s"}, "0x99");  // the flag wins over the environment
  EXPECT_EQ(l.Target, 42u);
  EXPECT_EQ(l.Args, Words({"/s"}));

  EXPECT_FALSE(ParseLaunch({"--window-id"}, nullptr).Error.empty());
}

// A mode that needs a window id and has none: one rule (a message, so
// status 2) for both ways of asking, whatever the environment holds.
TEST(ParseLaunch, AMissingWindowIdIsAnError) {
  struct Case {
    Words Args;
    const char* Env;
    std::string Error;
  } cases[] = {
      {{"--window-id"}, nullptr, "--window-id: no window id given"},
      {{"/s", "--window-id"}, "0x10", "--window-id: no window id given"},
      {{"--window-id="}, nullptr, "--window-id: '' is not a window id"},
      {{"/p"}, nullptr, "/p: no window id given"},
      {{"-P", "--fps"}, nullptr, "/p: '--fps' is not a window id"},
  };
  for (const Case& c : cases) {
    const bool windowsRule = !ShellExtensions && c.Args[0] == "/p";
    EXPECT_EQ(ParseLaunch(c.Args, c.Env).Error, windowsRule ? "" : c.Error) << ::testing::PrintToString(c.Args);
  }
}

TEST(ParseLaunch, AnEchoedBadArgumentIsCutTo40Characters) {
  const std::string longWord(100, 'x');
  const std::string cut = std::string(37, 'x') + "...";
  struct Case {
    Words Args;
    const char* Env;
    std::string Error;
  } cases[] = {
      {{"/p", longWord}, nullptr, "/p: '" + cut + "' is not a window id"},
      {{"--window-id", longWord}, nullptr, "--window-id: '" + cut + "' is not a window id"},
      {{}, longWord.c_str(), "XSCREENSAVER_WINDOW: '" + cut + "' is not a window id"},
      // Up to 40 characters the word is shown whole.
      {{"/p", std::string(40, 'y')}, nullptr, "/p: '" + std::string(40, 'y') + "' is not a window id"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLaunch(c.Args, c.Env).Error, c.Error);
}

TEST(ParseLaunch, HelpAndVersionOnlyAsTheFirstArgument) {
  struct Case {
    Words Args;
    TInfoRequest Info;  // on Linux; Windows keeps the mode rule exactly
    TRunMode Mode;      // when no request is taken
  } cases[] = {
      {{"--help"}, TInfoRequest::Help, TRunMode::ScreenSaver},
      {{"-h"}, TInfoRequest::Help, TRunMode::ScreenSaver},
      {{"--version"}, TInfoRequest::Version, TRunMode::ScreenSaver},
      {{"--help", "/c"}, TInfoRequest::Help, TRunMode::ScreenSaver},
      {{"/s", "--help"}, TInfoRequest::None, TRunMode::ScreenSaver},
      {{"/p", "--version"}, TInfoRequest::None, TRunMode::Preview},
      {{"-help"}, TInfoRequest::None, TRunMode::ScreenSaver},
      {{"-H"}, TInfoRequest::None, TRunMode::ScreenSaver},
      {{"--versions"}, TInfoRequest::None, TRunMode::ScreenSaver},
      {{"--end-saver"}, TInfoRequest::EndSaver, TRunMode::ScreenSaver},
      {{"/s", "--end-saver"}, TInfoRequest::None, TRunMode::ScreenSaver},
  };
  for (const Case& c : cases) {
    TLaunch l = ParseLaunch(c.Args, "0x10");
    const TInfoRequest want = ShellExtensions ? c.Info : TInfoRequest::None;
    EXPECT_EQ(l.Info, want) << ::testing::PrintToString(c.Args);
    if (want == TInfoRequest::None) {
      EXPECT_NE(l.Mode, TRunMode::Interactive) << ::testing::PrintToString(c.Args);
    } else {
      // Nothing else is looked at: no host window, no error.
      EXPECT_TRUE(l.Error.empty());
      EXPECT_EQ(l.Target, 0u);
    }
  }
  // --version: the version, then the copyright and the licence.
  const std::string version = VersionText();
  EXPECT_EQ(version.compare(0, 9, "snowmere "), 0) << version;
  EXPECT_NE(version.find(std::string("\nCopyright (c) 2026 the Snowmere authors\nMIT licence")), std::string::npos)
      << version;
  // The usage names every mode, option, file and variable a user meets.
  const std::string usage = UsageText();
  for (const char* word : {"/s", "/c", "/p ID", "--window-id ID", "--window", "--fps", "--no-trails", "--no-time",
                           "--root", "--help", "--version", "--end-saver", "registry.reg", "XDG_CONFIG_HOME",
                           "XSCREENSAVER_WINDOW", "DISPLAY"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(ParseLaunch, FpsAndWindowOptions) {
  struct Case {
    Words Args;
    const char* Env;
    bool Fps, Windowed;
    TRunMode Mode;
    Words Left;  // the arguments the main window sees
  } cases[] = {
      {{"--fps"}, nullptr, true, false, TRunMode::ScreenSaver, {"--fps"}},
      {{"/s", "-fps"}, nullptr, true, false, TRunMode::ScreenSaver, {"/s", "-fps"}},
      {{"--root", "--fps"}, "0x10", true, false, TRunMode::Embedded, {"--root", "--fps"}},
      {{"/p", "12", "--fps"}, nullptr, true, false, TRunMode::Preview, {"/p", "12", "--fps"}},
      {{"--fpsx", "--FPS"}, nullptr, false, false, TRunMode::ScreenSaver, {"--fpsx", "--FPS"}},
      // A window on the desktop: interactive rules, whatever comes with it.
      {{"--window"}, nullptr, false, true, TRunMode::Interactive, {}},
      {{"--window", "--fps", "--no-time"}, nullptr, true, true, TRunMode::Interactive, {}},
      {{"/s", "-window"}, nullptr, false, true, TRunMode::Interactive, {}},
      {{"--window"}, "0x10", false, true, TRunMode::Interactive, {}},
      {{"--window-id", "0x10"}, nullptr, false, false, TRunMode::Embedded, {}},
      {{"--windows"}, nullptr, false, false, TRunMode::ScreenSaver, {"--windows"}},
  };
  for (const Case& c : cases) {
    if (!ShellExtensions && c.Windowed) continue;
    TLaunch l = ParseLaunch(c.Args, c.Env);
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    EXPECT_EQ(l.View.ShowFps, c.Fps);
    EXPECT_EQ(l.View.Windowed, c.Windowed);
    EXPECT_EQ(l.Mode, c.Mode);
    EXPECT_EQ(l.Args, c.Left);
    EXPECT_TRUE(l.Error.empty()) << l.Error;
  }
  // Options still count in the window.
  EXPECT_EQ(ParseLaunch({"--window", "--no-time"}, nullptr).Overrides.ShowTime, std::optional<bool>(false));
}

TEST(ParseLaunch, DisplaySystemAndWallpaperOptions) {
  if (!ShellExtensions) GTEST_SKIP() << "Linux options";
  struct Case {
    Words Args;
    const char* Env;
    TBackend Backend;
    bool Wallpaper;
    TRunMode Mode;
    Words Left;
  } cases[] = {
      // The display system is no argument: alone it leaves the interactive mode.
      {{"--wayland"}, nullptr, TBackend::Wayland, false, TRunMode::Interactive, {}},
      {{"-x11"}, nullptr, TBackend::X11, false, TRunMode::Interactive, {}},
      {{"--x11", "/s"}, nullptr, TBackend::X11, false, TRunMode::ScreenSaver, {"/s"}},
      {{"/p", "12", "--wayland"}, nullptr, TBackend::Wayland, false, TRunMode::Preview, {"/p", "12"}},
      {{"--wayland", "--x11"}, nullptr, TBackend::X11, false, TRunMode::Interactive, {}},
      {{"--wayland", "--window"}, nullptr, TBackend::Wayland, false, TRunMode::Interactive, {}},
      // A wallpaper runs with arguments (no instance check, no input anyway),
      // wherever the option stands and whatever the host variable says.
      {{"--wallpaper"}, nullptr, TBackend::Auto, true, TRunMode::ScreenSaver, {"--wallpaper"}},
      {{"--fps", "-wallpaper"}, nullptr, TBackend::Auto, true, TRunMode::ScreenSaver, {"--fps", "-wallpaper"}},
      {{"/p", "12", "--wallpaper"}, "0x10", TBackend::Auto, true, TRunMode::ScreenSaver, {"/p", "12", "--wallpaper"}},
      {{"--waylandx"}, nullptr, TBackend::Auto, false, TRunMode::ScreenSaver, {"--waylandx"}},
  };
  for (const Case& c : cases) {
    TLaunch l = ParseLaunch(c.Args, c.Env);
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    EXPECT_EQ(l.Backend, c.Backend);
    EXPECT_EQ(l.View.Wallpaper, c.Wallpaper);
    EXPECT_EQ(l.Mode, c.Mode);
    EXPECT_EQ(l.Args, c.Left);
    EXPECT_TRUE(l.Error.empty()) << l.Error;
  }
}

TEST(StatLine, TheExampleExactly) {
  EXPECT_EQ(BuildStatLine(0.516, 32, 325, 0.1, 0.4, "."),
            "FPS: 62.02   Units: 325   0.05\xD0\xBC\xD1\x81/\xD1\x8E\xD0\xBD\xD0\xB8\xD1\x82   Draw: 80%   Calc: 20%");
}

TEST(StatLine, LocaleSeparatorAndTiesToEven) {
  // 1 frame in 8 s: 12.5 hundredths round to 12; 3 frames: 37.5 to 38.
  EXPECT_EQ(BuildStatLine(8, 1, 1000, 1, 3, ",").substr(0, 9), "FPS: 0,12");
  EXPECT_EQ(BuildStatLine(8, 3, 1000, 1, 3, ",").substr(0, 9), "FPS: 0,38");
  // 8 s / 2 frames / 1000 units = 4 ms per unit: a whole value, no separator.
  std::string s = BuildStatLine(8, 2, 1000, 1, 3, ",");
  EXPECT_NE(s.find("   4\xD0\xBC"), std::string::npos) << s;
  EXPECT_NE(s.find("Draw: 75%   Calc: 25%"), std::string::npos) << s;
}

TEST(StatLine, NothingToDivideByShowsADash) {
  // No frame yet (creation took longer than half a second), no time spent.
  std::string s = BuildStatLine(0.7, 0, 323, 0, 0, ".");
  EXPECT_EQ(s, "FPS: 0   Units: 323   -\xD0\xBC\xD1\x81/\xD1\x8E\xD0\xBD\xD0\xB8\xD1\x82   Draw: -%   Calc: -%");
  // No unit at all.
  EXPECT_NE(BuildStatLine(0.6, 10, 0, 0.1, 0.1, ".").find("   -\xD0\xBC"), std::string::npos);
}

TEST(SettingOverrides, OptionsAnywhereLaterOnesWinOthersIgnored) {
  using O = std::optional<bool>;
  struct Case {
    Words Args;
    O Trail, Time;
  } cases[] = {
      {{}, {}, {}},
      {{"--root"}, {}, {}},
      {{"--root", "--no-trails"}, false, {}},
      {{"-no-time"}, {}, false},
      {{"/p", "1234", "-trails", "--time"}, true, true},
      {{"--no-trails", "--trails", "-time", "-no-time"}, true, false},
      {{"--trail", "--no-trailsx", "--NO-TIME", "no-time", "---time"}, {}, {}},
  };
  for (const Case& c : cases) {
    TSettingOverrides o = ParseLaunch(c.Args, nullptr).Overrides;
    EXPECT_EQ(o.ShowTrail, c.Trail) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(o.ShowTime, c.Time) << ::testing::PrintToString(c.Args);
  }
  // With a host window, by environment or by hand, the options still count.
  EXPECT_EQ(ParseLaunch({"--root", "--no-time"}, "0x400008").Overrides.ShowTime, O(false));
  EXPECT_EQ(ParseLaunch({"--no-trails", "--window-id", "0x10"}, nullptr).Overrides.ShowTrail, O(false));
  // First, an option is an ordinary word for the mode table.
  for (const char* first : {"-trails", "--no-trails", "-time", "--no-time"})
    EXPECT_EQ(ModeOf({first}), TRunMode::ScreenSaver) << first;
}

TEST(SettingOverrides, PaceOptionsAnywhereAndTheirBadValues) {
  using I = std::optional<int>;
  struct Case {
    Words Args;
    I MaxFps;
    bool FullSpeed;
    const char* Error;  // "" when fine
  } cases[] = {
      {{}, {}, false, ""},
      {{"--max-fps", "10"}, 10, false, ""},
      {{"/p", "77", "-max-fps=25", "--battery-full-speed"}, 25, true, ""},
      {{"--max-fps", "1"}, 1, false, ""},
      {{"--max-fps", "1000"}, 1000, false, ""},
      {{"--max-fps", "10", "--max-fps", "30"}, 30, false, ""},  // the later wins
      {{"--delay", "20000"}, 50, false, ""},                   // 50 frames a second
      {{"-delay", "30000"}, 33, false, ""},
      {{"--delay", "1000000"}, 1, false, ""},
      {{"--delay", "1"}, 1000, false, ""},  // no faster than the highest cap
      {{"--max-fps", "10", "--delay", "0"}, 0, false, ""},  // no cap
      {{"--max-fps-x", "5"}, {}, false, ""},                 // another option
      {{"--max-fps", "0"}, {}, false, "--max-fps: '0' is not a frame rate (a whole number from 1 to 1000)"},
      {{"--max-fps", "-5"}, {}, false, "--max-fps: '-5' is not a frame rate (a whole number from 1 to 1000)"},
      {{"--max-fps", "ten"}, {}, false, "--max-fps: 'ten' is not a frame rate (a whole number from 1 to 1000)"},
      {{"--max-fps", "1001"}, {}, false, "--max-fps: '1001' is not a frame rate (a whole number from 1 to 1000)"},
      {{"--max-fps=99999999999999999999"},
       {},
       false,
       "--max-fps: '99999999999999999999' is not a frame rate (a whole number from 1 to 1000)"},
      {{"--max-fps", "12.5"}, {}, false, "--max-fps: '12.5' is not a frame rate (a whole number from 1 to 1000)"},
      {{"--max-fps", ""}, {}, false, "--max-fps: '' is not a frame rate (a whole number from 1 to 1000)"},
      {{"--max-fps"}, {}, false, "--max-fps: no frame rate given"},
      {{"--delay", "-1"}, {}, false, "--delay: '-1' is not a delay (microseconds from 0 to 1000000)"},
      {{"--delay", "1000001"}, {}, false, "--delay: '1000001' is not a delay (microseconds from 0 to 1000000)"},
      {{"--delay"}, {}, false, "--delay: no delay given"},
  };
  for (const Case& c : cases) {
    const TLaunch l = ParseLaunch(c.Args, nullptr);
    EXPECT_EQ(l.Overrides.MaxFps, c.MaxFps) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(l.Overrides.BatteryFullSpeed.value_or(false), c.FullSpeed) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(l.Error, c.Error) << ::testing::PrintToString(c.Args);
  }
  // The first error is kept; a bad window id is said first.
  EXPECT_EQ(ParseLaunch({"/p", "zz", "--max-fps", "0"}, nullptr).Error, "/p: 'zz' is not a window id");
  // As XScreenSaver's slider passes it, in its window.
  EXPECT_EQ(ParseLaunch({"--root", "--delay", "100000"}, "0x400008").Overrides.MaxFps, std::optional<int>(10));
#ifndef _WIN32
  // Only the first argument is read for --help (Linux): nothing else is checked.
  EXPECT_EQ(ParseLaunch({"--help", "--max-fps", "0"}, nullptr).Error, "");
#endif
}

TEST(SettingOverrides, ApplyChangesOnlyTheNamedSettings) {
  TSettings s;
  s.ShowTrail = true;
  s.ShowTime = false;
  ApplySettingOverrides({}, s);
  EXPECT_TRUE(s.ShowTrail);
  EXPECT_FALSE(s.ShowTime);
  TSettingOverrides o;
  o.ShowTime = true;
  ApplySettingOverrides(o, s);
  EXPECT_TRUE(s.ShowTrail);
  EXPECT_TRUE(s.ShowTime);
  o.ShowTrail = false;
  ApplySettingOverrides(o, s);
  EXPECT_FALSE(s.ShowTrail);
}
