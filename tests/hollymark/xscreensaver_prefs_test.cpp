// Editing ~/.xscreensaver: a file written by xscreensaver-settings 6.06 and
// small hand-made files in the shapes the daemon accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xscreensaver_prefs.h"

namespace {

const std::string kSaver = "/opt/snow/libexec/xscreensaver/snowmere";

bool IsSaver(const std::string& p) { return p == kSaver; }

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

// The value of the first "key:" line.
std::string ValueOf(const std::string& text, const std::string& key) {
  for (const std::string& l : Lines(text))
    if (l.compare(0, key.size() + 1, key + ":") == 0) {
      std::string v = l.substr(key.size() + 1);
      v.erase(0, v.find_first_not_of(" \t"));
      return v;
    }
  return "<missing>";
}

TEST(XScreenSaverPrefs, RealFileGetsOurEntryAppendedAndSelected) {
  const std::string before = ReadFixture("xscreensaver-settings-6.06");
  const std::vector<xss::TEntry> old = xss::ProgramEntries(before);
  ASSERT_EQ(old.size(), 249u);
  EXPECT_EQ(old[0].Program, "maze");
  EXPECT_TRUE(old[0].Enabled);
  EXPECT_EQ(old[1].Program, "superquadrics");  // after the "GL:" visual
  EXPECT_FALSE(old[8].Enabled);                 // "-  noseguy --root"
  EXPECT_EQ(old[8].Program, "noseguy");

  xss::TSelectResult r = xss::SelectSaver(before, kSaver, "", IsSaver);
  EXPECT_TRUE(r.Changed);
  EXPECT_TRUE(r.Added);
  EXPECT_EQ(r.Selected, 249);  // disabled entries count too
  EXPECT_EQ(ValueOf(r.Text, "mode"), "one");
  EXPECT_EQ(ValueOf(r.Text, "selected"), "249");

  const std::vector<xss::TEntry> now = xss::ProgramEntries(r.Text);
  ASSERT_EQ(now.size(), 250u);
  for (std::size_t i = 0; i < old.size(); ++i) EXPECT_EQ(now[i].Text, old[i].Text) << i;
  EXPECT_EQ(now.back().Program, kSaver);
  EXPECT_TRUE(now.back().Enabled);
  EXPECT_EQ(now.back().Text, "GL: \t\t\t\t\"Snowmere\" " + kSaver + " --root");

  // Line by line: mode and selected changed; the settings tool ends the
  // list with an empty continuation line, so ours goes before that line and
  // continues; nothing else moved.
  std::vector<std::string> a = Lines(before), b = Lines(r.Text);
  ASSERT_EQ(b.size(), a.size() + 1);
  std::size_t inserted = 0;
  for (std::size_t i = 0, j = 0; i < a.size(); ++i, ++j) {
    if (a[i].rfind("mode:", 0) == 0) {
      EXPECT_EQ(b[j], "mode:\t\tone");
    } else if (a[i].rfind("selected:", 0) == 0) {
      EXPECT_EQ(b[j], "selected:\t249");
    } else if (a[i] != b[j]) {
      EXPECT_EQ(a[i], "") << "line " << i;
      EXPECT_EQ(b[j], "  GL: \t\t\t\t\"Snowmere\" " + kSaver + " --root\t\t\t    \\n\\");
      EXPECT_EQ(b[j + 1], a[i]);
      ++j;
      ++inserted;
    }
  }
  EXPECT_EQ(inserted, 1u);
  EXPECT_EQ(r.Text.back(), '\n');

  // A second run finds the entry and changes nothing.
  xss::TSelectResult again = xss::SelectSaver(r.Text, kSaver, "", IsSaver);
  EXPECT_FALSE(again.Changed);
  EXPECT_FALSE(again.Added);
  EXPECT_EQ(again.Selected, 249);
  EXPECT_EQ(again.Text, r.Text);
}

TEST(XScreenSaverPrefs, ExistingEntryIsEnabledAndSelectedWithItsOwnOptions) {
  const std::string before =
      "mode:\t\trandom\n"
      "selected:\t-1\n"
      "programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
      "-  GL: \t\t\t\t\"Snow\" " + kSaver + " --root --no-time\t    \\n\\\n"
      "  GL: \t\t\t\tgears --root\t\t\t\t    \\n\n"
      "\n"
      "lock:\t\tFalse\n";
  xss::TSelectResult r = xss::SelectSaver(before, kSaver, "", IsSaver);
  EXPECT_FALSE(r.Added);
  EXPECT_EQ(r.Selected, 1);
  const std::string expected =
      "mode:\t\tone\n"
      "selected:\t1\n"
      "programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
      "  GL: \t\t\t\t\"Snow\" " + kSaver + " --root --no-time\t    \\n\\\n"
      "  GL: \t\t\t\tgears --root\t\t\t\t    \\n\n"
      "\n"
      "lock:\t\tFalse\n";
  EXPECT_EQ(r.Text, expected);
}

TEST(XScreenSaverPrefs, AnEnabledEntryIsPreferredOverADisabledOne) {
  const std::string before = "programs: -" + kSaver + " --no-trails \\n " + kSaver + " \\n\n";
  xss::TSelectResult r = xss::SelectSaver(before, kSaver, "", IsSaver);
  EXPECT_EQ(r.Selected, 1);
  EXPECT_EQ(xss::ProgramEntries(r.Text).size(), 2u);
  EXPECT_FALSE(xss::ProgramEntries(r.Text)[0].Enabled);
}

// Ends of the programs value the daemon and people write, and where ours goes.
TEST(XScreenSaverPrefs, AppendsAfterEveryShapeOfListEnd) {
  const std::string ours = "  GL: \t\t\t\t\"Snowmere\" " + kSaver + " --root\t\t\t    \\n";
  struct Case {
    const char* name;
    std::string before, expectedPrograms;
    int selected;
  };
  const Case cases[] = {
      {"last entry without line break", "programs: maze --root\n", "programs: maze --root\\n\\\n" + ours + "\n", 1},
      {"empty value", "programs:\n", "programs:\\\n" + ours + "\n", 0},
      {"value ends on an empty line", "programs: \\\n  maze --root \\n\\\n\n",
       "programs: \\\n  maze --root \\n\\\n" + ours + "\\\n\n", 1},
      {"two entries on one line", "programs: a \\n b \\n\n", "programs: a \\n b \\n\\\n" + ours + "\n", 2},
      {"no final line break", "programs: maze", "programs: maze\\n\\\n" + ours, 1},
  };
  for (const Case& c : cases) {
    xss::TSelectResult r = xss::SelectSaver(c.before, kSaver, "", IsSaver);
    EXPECT_EQ(r.Selected, c.selected) << c.name;
    EXPECT_EQ(r.Text, "mode:\t\tone\nselected:\t" + std::to_string(c.selected) + "\n" + c.expectedPrograms) << c.name;
    ASSERT_EQ(xss::ProgramEntries(r.Text).size(), static_cast<std::size_t>(c.selected + 1)) << c.name;
    EXPECT_EQ(xss::ProgramEntries(r.Text).back().Program, kSaver) << c.name;
  }
}

TEST(XScreenSaverPrefs, OnlyRealKeysAreRead) {
  // A comment and another value's continuation line that look like keys.
  const std::string before =
      "# programs: fake \\n\n"
      "textLiteral:\tmulti \\\n"
      "mode: random \\\n"
      "end\n"
      "mode:\trandom\n"
      "programs: maze \\n\n"
      "mode: blank\n";
  xss::TSelectResult r = xss::SelectSaver(before, kSaver, "", IsSaver);
  EXPECT_EQ(r.Selected, 1);
  EXPECT_EQ(r.Text,
            "# programs: fake \\n\n"
            "textLiteral:\tmulti \\\n"
            "mode: random \\\n"
            "end\n"
            "mode:\tone\n"
            "selected:\t1\n"
            "programs: maze \\n\\\n"
            "  GL: \t\t\t\t\"Snowmere\" " + kSaver + " --root\t\t\t    \\n\n"
            "mode: one\n");
}

TEST(XScreenSaverPrefs, WithoutAListTheDaemonsDefaultsAreKept) {
  const std::string defaults =
      "*mode:\t\t\trandom\n"
      "*programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
      "-\t\t\t\tpyro --root\t\t\t\t    \\n\n"
      "\n";
  xss::TSelectResult r = xss::SelectSaver("lock:\tFalse\n", kSaver, defaults, IsSaver);
  EXPECT_EQ(r.Selected, 2);
  EXPECT_EQ(r.Text,
            "lock:\tFalse\n"
            "\n"
            "mode:\t\tone\n"
            "selected:\t2\n"
            "programs:\t\t\t\t\t\t\t\t      \\\n"
            "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
            "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n"
            "  GL: \t\t\t\t\"Snowmere\" " + kSaver + " --root\t\t\t    \\n\n");

  // No file at all: a new one with the defaults and ours.
  xss::TSelectResult fresh = xss::SelectSaver("", kSaver, defaults, IsSaver);
  EXPECT_EQ(fresh.Selected, 2);
  EXPECT_EQ(ValueOf(fresh.Text, "mode"), "one");
  EXPECT_EQ(ValueOf(fresh.Text, "selected"), "2");
  EXPECT_EQ(xss::ProgramEntries(fresh.Text).size(), 3u);
  EXPECT_EQ(fresh.Text.rfind("# XScreenSaver Preferences File\n", 0), 0u);

  // Neither a list nor defaults: ours alone.
  xss::TSelectResult alone = xss::SelectSaver("", kSaver, "", IsSaver);
  EXPECT_EQ(alone.Selected, 0);
  ASSERT_EQ(xss::ProgramEntries(alone.Text).size(), 1u);
}

// Hand-edited list ends the daemon reads in its own way: lines join only
// where a backslash is the very last character (not before a CR or blanks),
// and "\\\\n" is an escaped backslash and an "n", not a separator. Ours must
// come out as one more entry, every old entry unchanged, and a CR LF file
// keeps its line ends.
TEST(XScreenSaverPrefs, HandEditedListEndsGetOneWellFormedEntry) {
  struct Case {
    const char* fixture;
    std::vector<std::string> old;  // the entries the daemon sees before
  } cases[] = {
      {"list-ends-at-eof-in-continuation", {"sleep 1001", "GL: \t\t\t\tsleep 1002"}},
      {"entry-ends-in-escaped-backslash-n", {"sleep 1001", "sleep 1002 \\\\n"}},
      {"list-ends-in-backslash-and-blank-line", {"sleep 1001", "sleep 1002"}},
      {"list-ends-in-backslash-and-blanks", {"sleep 1001", "sleep 1002"}},
      {"crlf", {"sleep 1001", "sleep 1002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string before = ReadFixture(c.fixture);
    ASSERT_FALSE(before.empty());
    std::vector<std::string> oldTexts;
    for (const xss::TEntry& e : xss::ProgramEntries(before)) oldTexts.push_back(e.Text);
    EXPECT_EQ(oldTexts, c.old);

    xss::TSelectResult r = xss::SelectSaver(before, kSaver, "", IsSaver);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Selected, 2);
    std::vector<std::string> texts;
    for (const xss::TEntry& e : xss::ProgramEntries(r.Text)) texts.push_back(e.Text);
    std::vector<std::string> expected = c.old;
    expected.push_back("GL: \t\t\t\t\"Snowmere\" " + kSaver + " --root");
    EXPECT_EQ(texts, expected) << r.Text;
    EXPECT_EQ(ValueOf(r.Text, "selected").substr(0, 1), "2");
    // Every line but mode, selected and the list's end stays.
    for (const std::string& l : Lines(before)) {
      if (l.rfind("mode:", 0) != 0 && l.rfind("selected:", 0) != 0 && l.find("1002") == std::string::npos) {
        EXPECT_NE(r.Text.find(l), std::string::npos) << l;
      }
    }

    const bool crlf = before.find("\r\n") != std::string::npos;
    for (std::size_t i = r.Text.find('\n'); i != std::string::npos; i = r.Text.find('\n', i + 1))
      ASSERT_EQ(i > 0 && r.Text[i - 1] == '\r', crlf) << "line end at " << i << " of\n" << r.Text;
    EXPECT_FALSE(xss::SelectSaver(r.Text, kSaver, "", IsSaver).Changed);
  }
}

// What cannot be understood is left alone, with the reason.
TEST(XScreenSaverPrefs, UnreadableFilesAreNotTouched) {
  const std::string nul = std::string("programs: maze \\n\nmode:\0one\n", 28);
  xss::TSelectResult r = xss::SelectSaver(nul, kSaver, "", IsSaver);
  EXPECT_EQ(r.Selected, -1);
  EXPECT_FALSE(r.Changed);
  EXPECT_EQ(r.Text, nul);
  EXPECT_EQ(r.Error, "not a text file");

  // The result is read back before it is used: an entry that does not read
  // back as our program (here: the check disagrees with what was written)
  // makes the edit fail instead of pointing "selected" at something else.
  xss::TSelectResult odd = xss::SelectSaver("programs: maze \\n\n", kSaver, "", [](const std::string&) { return false; });
  EXPECT_EQ(odd.Selected, -1);
  EXPECT_FALSE(odd.Changed);
  EXPECT_EQ(odd.Error, "the programs list cannot be understood");
}

TEST(XScreenSaverPrefs, CommandQuotesThePathForTheShellAndTheResourceFile) {
  struct Case {
    std::string path, command, program;
  };
  const Case cases[] = {
      {"/usr/libexec/xscreensaver/snowmere", "/usr/libexec/xscreensaver/snowmere --root", ""},
      {"/home/a b/snowmere", "'/home/a b/snowmere' --root", ""},
      {"/x/it's/snowmere", "'/x/it'\\\\''s/snowmere' --root", ""},
      {"/x/$(rm -rf ~)/snowmere", "'/x/$(rm -rf ~)/snowmere' --root", ""},
      {"/x/back\\slash/snowmere", "'/x/back\\\\slash/snowmere' --root", ""},
      {"/x/new\nline/snowmere", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xss::SaverCommand(c.path), c.command) << c.path;
    if (c.command.empty()) {
      xss::TSelectResult r = xss::SelectSaver("programs: maze\n", c.path, "", IsSaver);
      EXPECT_EQ(r.Selected, -1);
      EXPECT_FALSE(r.Changed);
      continue;
    }
    // Read back, the entry names the path exactly.
    xss::TSelectResult r =
        xss::SelectSaver("programs: maze\n", c.path, "", [&](const std::string& p) { return p == c.path; });
    ASSERT_EQ(xss::ProgramEntries(r.Text).size(), 2u);
    EXPECT_EQ(xss::ProgramEntries(r.Text)[1].Program, c.path);
    EXPECT_FALSE(xss::SelectSaver(r.Text, c.path, "", [&](const std::string& p) { return p == c.path; }).Changed);
  }
}

}  // namespace
