// XScreenSaver's settings description (data/snowmere.xml) against the
// program's own command line: the display mode's arguments select the
// screen saver mode, and every box maps to an option the program applies,
// with the box's default equal to the setting's default (the frame-rate box:
// off).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline.h"
#include "settings.h"

namespace {

std::string ReadXml() {
  std::ifstream in(SNOWMERE_XML, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The setting a box edits, by the box's id.
bool TSettings::*FieldOf(const std::string& id) {
  if (id == "trails") return &TSettings::ShowTrail;
  if (id == "time") return &TSettings::ShowTime;
  return nullptr;
}

TSettings Applied(const std::vector<std::string>& args, TSettings stored) {
  TLaunch l = ParseLaunch(args, "0x400008");
  EXPECT_TRUE(l.Error.empty()) << l.Error;
  ApplySettingOverrides(l.Overrides, stored);
  return stored;
}

TEST(XScreenSaverDescription, NamesTheInstalledGlProgram) {
  const std::string xml = ReadXml();
  ASSERT_FALSE(xml.empty()) << SNOWMERE_XML;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"re(<screensaver\s+name="([^"]*)"\s+_label="([^"]*)"\s+gl="([^"]*)")re")));
  EXPECT_EQ(m[1], "snowmere");  // the installed program's file name
  EXPECT_EQ(m[2], "Snowmere");
  EXPECT_EQ(m[3], "yes");
  EXPECT_NE(xml.find("<_description>"), std::string::npos);
}

TEST(XScreenSaverDescription, CommandRunsTheScreenSaverInTheHostWindow) {
  const std::string xml = ReadXml();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"re(<command\s+arg="([^"]*)")re")));
  const std::vector<std::string> args = Words(m[1]);
  ASSERT_FALSE(args.empty());
  // As the daemon runs it: into its window, no override.
  TLaunch hosted = ParseLaunch(args, "0x400008");
  EXPECT_EQ(hosted.Mode, TRunMode::Embedded);
  EXPECT_EQ(hosted.Target, 0x400008u);
  EXPECT_TRUE(hosted.Error.empty());
  EXPECT_FALSE(hosted.Overrides.ShowTrail.has_value());
  EXPECT_FALSE(hosted.Overrides.ShowTime.has_value());
  // By hand, the same arguments are the full-screen mode, never settings
  // or preview.
  EXPECT_EQ(ParseLaunch(args, nullptr).Mode, TRunMode::ScreenSaver);
}

TEST(XScreenSaverDescription, EveryBoxIsAnOptionTheProgramApplies) {
  const std::string xml = ReadXml();
  const std::regex box(R"re(<boolean\s+id="([^"]*)"[^>]*?\s(arg-set|arg-unset)="([^"]*)")re");
  std::map<std::string, int> seen;
  for (std::sregex_iterator it(xml.begin(), xml.end(), box), end; it != end; ++it) {
    const std::string id = (*it)[1], kind = (*it)[2], flag = (*it)[3];
    SCOPED_TRACE(id + " " + kind + "=" + flag);
    ++seen[id];
    if (id == "showfps") {
      // Not a stored setting: off unless ticked, and the option the
      // program reads for it, wherever it stands.
      EXPECT_EQ(kind, "arg-set");
      EXPECT_EQ(ModeOf({flag}), TRunMode::ScreenSaver);
      TLaunch ticked = ParseLaunch({"--root", flag}, "0x400008");
      EXPECT_TRUE(ticked.Error.empty()) << ticked.Error;
      EXPECT_EQ(ticked.Mode, TRunMode::Embedded);
      EXPECT_TRUE(ticked.View.ShowFps);
      EXPECT_FALSE(ParseLaunch({"--root"}, "0x400008").View.ShowFps);
      continue;
    }
    bool TSettings::*field = FieldOf(id);
    ASSERT_NE(field, nullptr) << "a box for no setting";
    // The option may come first on a command line: it must not select the
    // settings or preview mode.
    EXPECT_EQ(ModeOf({flag}), TRunMode::ScreenSaver);
    // An unset-style box is ticked by default, as the setting defaults to on
    // (no stored key); a set-style one would default to off.
    TSettings defaults{};
    defaults.ShowTrail = defaults.ShowTime = true;
    EXPECT_EQ(kind == "arg-unset", defaults.*field);
    // The box's option wins over either stored value; the other setting
    // keeps its stored value.
    for (bool stored : {false, true}) {
      TSettings s{};
      s.ShowTrail = s.ShowTime = stored;
      TSettings got = Applied({"--root", flag}, s);
      EXPECT_EQ(got.*field, kind == "arg-set");
      bool TSettings::*other = field == &TSettings::ShowTrail ? &TSettings::ShowTime : &TSettings::ShowTrail;
      EXPECT_EQ(got.*other, stored);
    }
  }
  EXPECT_EQ(seen, (std::map<std::string, int>{{"showfps", 1}, {"time", 1}, {"trails", 1}}));
}

// The frame-rate slider, as hacks have it: a delay in microseconds between
// frames, shown inverted (right is fast). Its default passes nothing, so the
// stored cap holds; at its fast end there is no cap, at its slow end a low
// one.
TEST(XScreenSaverDescription, TheFrameRateSliderPassesADelayTheProgramTakes) {
  const std::string xml = ReadXml();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      xml, m,
      std::regex(R"re(<number\s+id="delay"\s+type="slider"\s+arg="([^"]*)"[^>]*?low="(\d+)"\s+high="(\d+)"\s+default="(\d+)"\s+convert="invert")re")));
  const std::string arg = m[1];
  const std::string low = m[2], high = m[3], def = m[4];
  EXPECT_EQ(def, low) << "the default is the fast end";
  auto capAt = [&](const std::string& value) {
    std::vector<std::string> args{"--root"};
    for (std::string w : Words(arg)) args.push_back(w == "%" ? value : w);
    TLaunch l = ParseLaunch(args, "0x400008");
    EXPECT_TRUE(l.Error.empty()) << l.Error;
    EXPECT_EQ(l.Mode, TRunMode::Embedded);
    return l.Overrides.MaxFps.value_or(-1);
  };
  EXPECT_EQ(capAt(low), 0) << "no cap";
  const int slow = capAt(high);
  EXPECT_GE(slow, 1);
  EXPECT_LE(slow, 15);
}

}  // namespace
