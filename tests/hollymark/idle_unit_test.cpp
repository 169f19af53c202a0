// The idle start's text: --timeout values, shell words that a shell reads
// back as the original (run through /bin/sh), unit words as systemd reads
// them, and the unit filled in from its template.
#include "idle_unit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(IdleUnit, TimeoutTakesWholeSecondsUpToADay) {
  const struct {
    const char* Text;
    bool Ok;
    unsigned Seconds;
  } cases[] = {
      {"300", true, 300}, {"1", true, 1},     {"86400", true, 86400}, {"0", false, 0},   {"86401", false, 0},
      {"", false, 0},     {"-5", false, 0},   {"+5", false, 0},       {"5s", false, 0},  {" 5", false, 0},
      {"4294967297", false, 0}, {"0300", true, 300},
  };
  for (const auto& c : cases) {
    unsigned s = 7;
    EXPECT_EQ(hm::ParseTimeout(c.Text, s), c.Ok) << c.Text;
    EXPECT_EQ(s, c.Ok ? c.Seconds : 7u) << c.Text;
  }
}

// What /bin/sh makes of Word: printf's output of it as one argument.
std::string ThroughShell(const std::string& Word) {
  const std::string cmd = "printf '%s|' " + Word;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "<popen failed>";
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(IdleUnit, ShellWordsReadBackAsOneWord) {
  for (const std::string w : {"/usr/bin/snowmere", "/opt/my saver/snowmere", "/o'brien/snowmere", "a\"b$HOME`x`\\;&|*?~",
                              "/x/snowmere /s &", "'", ""}) {
    EXPECT_EQ(ThroughShell(hm::ShellWord(w)), w + "|") << w;
  }
  EXPECT_EQ(hm::ShellWord("/usr/bin/snowmere"), "/usr/bin/snowmere");  // plain paths stay readable
}

TEST(IdleUnit, UnitWordsAreQuotedAndEscapedForSystemd) {
  const struct {
    const char* Word;
    const char* Unit;
  } cases[] = {
      {"/usr/bin/swayidle", "/usr/bin/swayidle"},
      {"/x/snowmere /s &", "\"/x/snowmere /s &\""},
      {"'/a b'\\''c' /s", "\"'/a b'\\\\''c' /s\""},  // a backslash doubled
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"/100%/$HOME", "/100%%/$$HOME"},  // specifiers and variables left as they are
      {";", "\";\""},                    // not a command separator
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(hm::SystemdWord(c.Word), c.Unit) << c.Word;
}

TEST(IdleUnit, UnitRunsSwayidleWithTheSaverInTheBackground) {
  const std::string unit = hm::IdleUnitText("[Service]\nExecStart={EXEC_START}\n", "/usr/bin/swayidle",
                                            "/usr/bin/snowmere", 120);
  EXPECT_EQ(unit.compare(0, std::char_traits<char>::length(hm::kIdleUnitMark), hm::kIdleUnitMark), 0);
  EXPECT_NE(unit.find("\nExecStart=/usr/bin/swayidle -w timeout 120 \"/usr/bin/snowmere /s &\" resume "
                      "\"/usr/bin/snowmere --end-saver\"\n"),
            std::string::npos)
      << unit;
  EXPECT_EQ(hm::IdleCommandLine("/usr/bin/swayidle", "/usr/bin/snowmere", 300),
            "/usr/bin/swayidle -w timeout 300 '/usr/bin/snowmere /s &' resume '/usr/bin/snowmere --end-saver'");
}

TEST(IdleUnit, PathsWithControlCharactersAreRefused) {
  EXPECT_TRUE(hm::WritablePath("/opt/a b/snowmere"));
  EXPECT_FALSE(hm::WritablePath(""));
  EXPECT_FALSE(hm::WritablePath("/opt/a\nb/snowmere"));
  EXPECT_FALSE(hm::WritablePath("/opt/a\x7f/snowmere"));
}

}  // namespace
