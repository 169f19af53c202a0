// The file-backed current-user store: format, typing, keys, preservation of
// everything else, atomic replacement and failures.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "registry.h"
#include "store_fixture.h"

using plat::OpenCurrentUserKey;
using plat::RegistryError;

namespace {

// The header line that each store in these tests starts with; expected files are built by
// appending sections and values to it.
const char kHeader[] = "Windows Registry Editor Version 5.00\n";

class RegistryFileTest : public StoreTest {};

// Only the desktop key and its parent exist before any store file does. The first write then
// creates the file with the header, a blank line, the one section and a blank line closing it.
TEST_F(RegistryFileTest, FreshStoreHasOnlyTheDesktopKey) {
  EXPECT_NE(OpenCurrentUserKey("Control Panel\\Desktop", false), nullptr);
  EXPECT_NE(OpenCurrentUserKey("Control Panel", false), nullptr);
  EXPECT_EQ(OpenCurrentUserKey("Software\\Quillbrook\\Rimefield", false), nullptr);
  // ReadStore gives "<missing>" when the file cannot be opened, so opening for reading must not
  // have created it.
  EXPECT_EQ(ReadStore(), "<missing>") << "opening must not create the file";

  auto key = OpenCurrentUserKey("Control Panel\\Desktop", false);
  key->WriteString("SCRNSAVE.EXE", "/opt/snowmere/snowmere");
  EXPECT_EQ(ReadStore(), std::string(kHeader) +
                             "\n"
                             "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                             "\"SCRNSAVE.EXE\"=\"/opt/snowmere/snowmere\"\n"
                             "\n");
}

// Creating a key writes its section at once, before any value is set. Parent keys then open
// because a section beneath them exists, with no section of their own.
TEST_F(RegistryFileTest, CreateAddsTheKeyAtOnceAndParentsExistThroughIt) {
  // Leading and trailing backslashes are dropped: the section written names the path without them.
  auto key = OpenCurrentUserKey("\\Software\\Quillbrook\\Rimefield\\", true);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ReadStore(), std::string(kFreshStore) + "[HKEY_CURRENT_USER\\Software\\Quillbrook\\Rimefield]\n\n");
  EXPECT_NE(OpenCurrentUserKey("Software\\Quillbrook", false), nullptr);
  EXPECT_NE(OpenCurrentUserKey("software\\QUILLBROOK\\rimefield", false), nullptr) << "names ignore case";
  // Paths are matched by whole components, so "Quill" is not a parent of "Quillbrook" even though
  // it is a prefix.
  EXPECT_EQ(OpenCurrentUserKey("Software\\Quill", false), nullptr) << "a prefix of a name is not a parent";
  // A doubled backslash makes an empty component, which is refused even when creating.
  EXPECT_EQ(OpenCurrentUserKey("Software\\\\Quillbrook", true), nullptr) << "empty key name";
}

TEST_F(RegistryFileTest, ValuesAreTypedAndStringsEscaped) {
  auto key = OpenCurrentUserKey("Software\\Test", true);
  ASSERT_NE(key, nullptr);
  // A DWORD is written as "dword:" and eight lowercase hex digits, as the file check below
  // expects.
  key->WriteDword("Number", 0xDEADBEEF);
  // Backslashes and quotes are escaped with a backslash in the file and come back unescaped on
  // reading.
  key->WriteString("Text", "C:\\dir \"quoted\"");
  key->WriteString("Looks like a number", "1");

  std::uint32_t n = 0;
  std::string s;
  EXPECT_TRUE(key->ReadDword("Number", n));
  EXPECT_EQ(n, 0xDEADBEEFu);
  EXPECT_TRUE(key->ReadString("Text", s));
  EXPECT_EQ(s, "C:\\dir \"quoted\"");
  // Reads check the stored type: the string "1" fails ReadDword, and a DWORD fails ReadString.
  EXPECT_FALSE(key->ReadDword("Looks like a number", n)) << "a string is not a DWORD";
  EXPECT_FALSE(key->ReadString("Number", s)) << "a DWORD is not a string";
  EXPECT_FALSE(key->ReadDword("Missing", n));

  // Values of a new key appear in write order, each on its own line.
  EXPECT_NE(ReadStore().find("\"Number\"=dword:deadbeef\n"
                             "\"Text\"=\"C:\\\\dir \\\"quoted\\\"\"\n"
                             "\"Looks like a number\"=\"1\"\n"),
            std::string::npos)
      << ReadStore();
}

// Each case replaces the whole store with one key holding one line. The accepted spellings are
// "dword" in any case, blanks around '=' and at the end, and one to eight hex digits. The rejected
// ones are no digits, nine digits (more than 32 bits), a non-hex digit, the hex: type and a
// string.
TEST_F(RegistryFileTest, DwordSpellings) {
  struct Case {
    const char* Line;
    bool Ok;
    std::uint32_t Value;
  } cases[] = {
      {"\"V\"=dword:00000005", true, 5},
      {"\"V\"=DWORD:0000000A", true, 10},
      {"\"V\" = dword:ffffffff  ", true, 0xffffffffu},
      {"\"V\"=dword:1", true, 1},
      {"\"V\"=dword:", false, 0},
      {"\"V\"=dword:123456789", false, 0},
      {"\"V\"=dword:0000000g", false, 0},
      {"\"V\"=hex:01,00,00,00", false, 0},
      {"\"V\"=\"1\"", false, 0},
  };
  for (const Case& c : cases) {
    WriteStore(std::string(kHeader) + "\n[HKEY_CURRENT_USER\\K]\n" + c.Line + "\n");
    auto key = OpenCurrentUserKey("K", false);
    ASSERT_NE(key, nullptr);
    // v starts at 77 so that a successful read is seen to overwrite it. For rejected lines its
    // value is not checked.
    std::uint32_t v = 77;
    EXPECT_EQ(key->ReadDword("V", v), c.Ok) << c.Line;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Line;
    }
  }
}

// Writing one value leaves every other byte of a hand-made file as it was:
// other roots, comments, unknown types with continuation lines, odd lines.
TEST_F(RegistryFileTest, WriteKeepsEverythingElse) {
  // This file has a UTF-8 byte-order mark and CR LF line ends. It also holds another root, a
  // comment, a hex value continued by a trailing backslash, a line that is no value, and an "@"
  // default value.
  const std::string before = std::string("\xEF\xBB\xBF") + kHeader +
                             "\r\n"
                             "; my settings\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                             "\"X\"=dword:00000001\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
                             "\"Wallpaper\"=\"/home/u/snow.png\"\r\n"
                             "\"Blob\"=hex:01,02,03,\\\r\n"
                             "  04,05\r\n"
                             "this line means nothing\r\n"
                             "\"SCRNSAVE.EXE\"=\"/old/saver\"\r\n"
                             "@=\"default\"\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                             "\"ShowTrail\"=dword:00000000\r\n";
  WriteStore(before);
  auto key = OpenCurrentUserKey("Control Panel\\Desktop", false);
  ASSERT_NE(key, nullptr);
  // The existing SCRNSAVE.EXE line is replaced where it stands, between the stray line and "@".
  key->WriteString("SCRNSAVE.EXE", "/new/saver");
  // A new value goes after the section's last line, before the blank line that ends the section.
  key->WriteDword("Added", 2);

  // Line ends become LF and the byte-order mark goes; the content stays.
  const std::string after = std::string(kHeader) +
                            "\n"
                            "; my settings\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
                            "\"X\"=dword:00000001\n"
                            "\n"
                            "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                            "\"Wallpaper\"=\"/home/u/snow.png\"\n"
                            "\"Blob\"=hex:01,02,03,\\\n"
                            "  04,05\n"
                            "this line means nothing\n"
                            "\"SCRNSAVE.EXE\"=\"/new/saver\"\n"
                            "@=\"default\"\n"
                            "\"Added\"=dword:00000002\n"
                            "\n"
                            "[HKEY_CURRENT_USER\\Software\\Other]\n"
                            "\"ShowTrail\"=dword:00000000\n";
  EXPECT_EQ(ReadStore(), after);
  std::string s;
  EXPECT_TRUE(key->ReadString("Wallpaper", s));
  // Only the store and its lock file remain, so the write leaves no temporary file behind.
  EXPECT_EQ(ListStoreDir(), "registry.reg registry.reg.lock") << "no temporary file left behind";
}

// Two handles on one key and one on another write in turn. a's second write must keep the ShowTime
// that b wrote, and each handle reads what the other wrote.
TEST_F(RegistryFileTest, TwoWritersOneAfterTheOther) {
  auto a = OpenCurrentUserKey("Software\\Quillbrook\\Rimefield", true);
  auto b = OpenCurrentUserKey("Software\\Quillbrook\\Rimefield", true);
  auto desktop = OpenCurrentUserKey("Control Panel\\Desktop", false);
  ASSERT_TRUE(a && b && desktop);
  a->WriteDword("ShowTrail", 1);
  b->WriteDword("ShowTime", 0);
  desktop->WriteString("SCRNSAVE.EXE", "/x/snowmere");
  a->WriteDword("ShowTrail", 0);

  std::uint32_t v = 9;
  std::string s;
  EXPECT_TRUE(b->ReadDword("ShowTrail", v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(a->ReadDword("ShowTime", v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(desktop->ReadString("SCRNSAVE.EXE", s));
  // find and rfind give the same position only if ShowTrail occurs once. Rewriting it therefore
  // replaced its line rather than adding a second one.
  EXPECT_EQ(ReadStore().find("ShowTrail"), ReadStore().rfind("ShowTrail")) << "one line per value";
}

// With the key's section and its value both duplicated, reading gives the later value (2). Writing
// removes the earlier value line and rewrites the later one, and both section headers stay.
TEST_F(RegistryFileTest, DuplicateValuesAndSectionsResolveToTheLastOne) {
  WriteStore(std::string(kHeader) +
             "\n[HKEY_CURRENT_USER\\K]\n\"V\"=dword:00000001\n\n[HKEY_CURRENT_USER\\K]\n\"V\"=dword:00000002\n");
  auto key = OpenCurrentUserKey("K", false);
  std::uint32_t v = 0;
  ASSERT_TRUE(key->ReadDword("V", v));
  EXPECT_EQ(v, 2u);
  key->WriteDword("V", 3);
  EXPECT_EQ(ReadStore(),
            std::string(kHeader) + "\n[HKEY_CURRENT_USER\\K]\n\n[HKEY_CURRENT_USER\\K]\n\"V\"=dword:00000003\n");
}

// A hex value whose continuation runs into the end of the file: the dialog's
// save (two values at once) must give each value its own line, the cut value
// keeps its bytes, and a second save changes nothing (no duplicate lines).
TEST_F(RegistryFileTest, AHexValueCutOffByTheEndOfTheFileKeepsItsOwnData) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Quillbrook\\Rimefield]\n";
  const std::string saved = "\"ShowTrail\"=dword:00000000\n\"ShowTime\"=dword:00000001\n";
  // Before and After leave out the header, which the loop puts in front.
  struct Case {
    const char* What;
    std::string Before;  // after the header line
    std::string After;   // after the header line, once saved
  } cases[] = {
      {"no final newline", "\n" + key + "\"Blob\"=hex:01,02,\\",
       "\n" + key + "\"Blob\"=hex:01,02,\\\n\n" + saved + "\n"},
      {"final newline", "\n" + key + "\"Blob\"=hex:01,02,\\\n",
       "\n" + key + "\"Blob\"=hex:01,02,\\\n\n" + saved + "\n"},
      {"blanks after the backslash", "\n" + key + "\"Blob\"=hex:01,02,\\ \t\n",
       "\n" + key + "\"Blob\"=hex:01,02,\\ \t\n\n" + saved + "\n"},
      {"cut in its second line", "\n" + key + "\"Blob\"=hex(2):41,00,\\\n  42,00,\\\n",
       "\n" + key + "\"Blob\"=hex(2):41,00,\\\n  42,00,\\\n\n" + saved + "\n"},
      // A blank continuation line ends the value already: nothing to add.
      {"ended by a blank line", "\n" + key + "\"Blob\"=hex:01,\\\n\n",
       "\n" + key + "\"Blob\"=hex:01,\\\n\n" + saved + "\n"},
      // In another key: the new key's section follows it.
      {"in another key", "\n[HKEY_CURRENT_USER\\Other]\n\"Blob\"=hex:01,\\",
       "\n[HKEY_CURRENT_USER\\Other]\n\"Blob\"=hex:01,\\\n\n\n" + key + saved + "\n"},
      {"outside any key", "\"Blob\"=hex:01,\\",
       "\"Blob\"=hex:01,\\\n\n\n" + key + saved + "\n"},
  };
  // Each case seeds the store and saves both values in one WriteDwords call. It checks the exact
  // file and reads both values back, then saves the same pair again and expects no change. For "no
  // final newline", the cut "hex:01,02,\" line gets its newline, then a blank line, then the two
  // values and a closing blank line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteStore(kHeader + c.Before);
    auto k = OpenCurrentUserKey("Software\\Quillbrook\\Rimefield", true);
    ASSERT_NE(k, nullptr);
    k->WriteDwords({{"ShowTrail", 0}, {"ShowTime", 1}});
    EXPECT_EQ(ReadStore(), kHeader + c.After);
    std::uint32_t trail = 9, time = 9;
    EXPECT_TRUE(k->ReadDword("ShowTrail", trail) && k->ReadDword("ShowTime", time));
    EXPECT_EQ(trail, 0u);
    EXPECT_EQ(time, 1u);
    k->WriteDwords({{"ShowTrail", 0}, {"ShowTime", 1}});
    EXPECT_EQ(ReadStore(), kHeader + c.After) << "a second save changed the file";
  }
}

// A file that is not a registry export is neither read nor overwritten.
TEST_F(RegistryFileTest, CorruptStoreReadsEmptyAndRefusesWrites) {
  const struct {
    std::string content;
    const char* cause;
  } cases[] = {
      {"garbage\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"SCRNSAVE.EXE\"=\"/a\"\n",
       "not a registry export (line 1)"},
      {std::string(kHeader) + "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"SCRNSAVE.EXE\"=\"/a\"\n" +
           std::string("\0\1\2", 3),
       "not a registry export (line 5)"},
      {std::string("\xFF\xFE" "W\0i\0n\0", 8), "not a registry export (line 1)"},
      {std::string("\xFF\xFE" "W\0i\0n", 7), "not valid UTF-16"},
      {std::string("\xFF\xFE" "\x00\xDC" "W\0", 6), "not valid UTF-16"},
  };
  for (const auto& [content, cause] : cases) {
    WriteStore(content);
    // In a corrupt store, creating a key gives nullptr instead of throwing.
    EXPECT_EQ(OpenCurrentUserKey("Software\\X", true), nullptr);
    auto key = OpenCurrentUserKey("Control Panel\\Desktop", false);
    ASSERT_NE(key, nullptr) << "the desktop key is always there";
    std::string s;
    // The file is not read at all, so even the value present in it is not found.
    EXPECT_FALSE(key->ReadString("SCRNSAVE.EXE", s));
    try {
      key->WriteString("SCRNSAVE.EXE", "/b");
      ADD_FAILURE() << "write into a corrupt store succeeded";
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.what(), StoreFile() + ": " + cause);
    }
    // The refused write left every byte as it was.
    EXPECT_EQ(ReadStore(), content);
  }
}

// The key is opened first and the file is then replaced by a directory. The next write must throw
// with the cause "is a directory".
TEST_F(RegistryFileTest, FailedWriteRaisesAndKeepsTheFile) {
  auto key = OpenCurrentUserKey("Software\\Quillbrook\\Rimefield", true);
  ASSERT_NE(key, nullptr);
  // The store turns into something that cannot be read (tests may run as
  // root, so permissions would not stop a write).
  ASSERT_EQ(unlink(StoreFile().c_str()), 0);
  ASSERT_EQ(mkdir(StoreFile().c_str(), 0700), 0);
  try {
    key->WriteDword("ShowTrail", 1);
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.what(), StoreFile() + ": is a directory");
  }
}

// A line break in a value or a name is refused with RegistryError, and the file stays byte for
// byte as before.
TEST_F(RegistryFileTest, StringsWithLineBreaksAreRefused) {
  auto key = OpenCurrentUserKey("Control Panel\\Desktop", false);
  key->WriteString("A", "kept");
  const std::string before = ReadStore();
  EXPECT_THROW(key->WriteString("B", "two\nlines"), RegistryError);
  // A CR in the name is refused just like an LF in the value.
  EXPECT_THROW(key->WriteString("B\r", "x"), RegistryError);
  EXPECT_EQ(ReadStore(), before);
}

// XDG_CONFIG_HOME names a regular file, so no store directory can exist under it. Creating a key
// gives nullptr and the desktop key still opens, but writing to it throws.
TEST_F(RegistryFileTest, ConfigHomeThatIsAFileGivesNoStore) {
  WriteStore("");  // creates the directory
  std::string file = Root + "/plain-file";
  { FILE* f = fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
  setenv("XDG_CONFIG_HOME", file.c_str(), 1);
  EXPECT_EQ(OpenCurrentUserKey("Software\\X", true), nullptr);
  auto key = OpenCurrentUserKey("Control Panel\\Desktop", false);
  ASSERT_NE(key, nullptr);
  EXPECT_THROW(key->WriteString("SCRNSAVE.EXE", "/x"), RegistryError);
}

// A relative XDG_CONFIG_HOME is ignored, and the write lands under HOME's .config directory.
TEST_F(RegistryFileTest, RelativeConfigHomeFallsBackToHome) {
  const char* oldHome = std::getenv("HOME");
  std::string saved = oldHome ? oldHome : "";
  setenv("HOME", Root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  auto key = OpenCurrentUserKey("Control Panel\\Desktop", false);
  key->WriteDword("V", 1);
  struct stat st{};
  EXPECT_EQ(stat((Root + "/.config/snowmere/registry.reg").c_str(), &st), 0);
  // HOME is restored here because the fixture restores only XDG_CONFIG_HOME.
  if (oldHome) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

// The store path is a symbolic link to a file holding just the header.
TEST_F(RegistryFileTest, SymlinkedStoreIsWrittenThroughTheLink) {
  std::string target = Root + "/dotfiles.reg";
  { FILE* f = fopen(target.c_str(), "w"); ASSERT_NE(f, nullptr); fputs(kHeader, f); fclose(f); }
  ASSERT_EQ(mkdir(StoreDir().c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), StoreFile().c_str()), 0);
  OpenCurrentUserKey("Control Panel\\Desktop", false)->WriteDword("V", 1);
  struct stat st{};
  // lstat looks at the link itself, so a write that replaced the link with a plain file would fail
  // this check.
  ASSERT_EQ(lstat(StoreFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // ReadStore follows the link, so the value is seen in the target.
  EXPECT_NE(ReadStore().find("\"V\"=dword:00000001"), std::string::npos);
}

}  // namespace
