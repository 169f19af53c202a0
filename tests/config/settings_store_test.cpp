// LoadSettings / SaveSettings over the current user's store.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sys/resource.h>

#include <string>

#include "registry.h"
#include "settings_store.h"
#include "store_fixture.h"

namespace {

// The section holding the settings; appended to kFreshStore to build each case's store.
const char kSection[] = "[HKEY_CURRENT_USER\\Software\\Quillbrook\\Rimefield]\n";

class SettingsStoreTest : public StoreTest {
protected:
  // What LoadSettings makes of the store, starting from all false so that
  // the defaults show.
  TSettings Load() {
    // Defaults are true, so any true field in a result is one LoadSettings set.
    TSettings s;
    s.ShowTrail = false;
    s.ShowTime = false;
    LoadSettings(s);
    return s;
  }
};

// A stored pair is used only when both values are present and DWORDs;
// otherwise both settings are on.
TEST_F(SettingsStoreTest, LoadTable) {
  // The "no store" case is chosen by its name, and the loop removes the file for it. Any nonzero
  // DWORD counts as on: in "trail 5, time 0", ShowTrail is true and ShowTime false. Names and the
  // root match in any case, and CR LF is accepted.
  struct Case {
    const char* Name;
    std::string Content;  // "" = no store file
    bool Trail, Time;
  } cases[] = {
      {"no store", "", true, true},
      {"no key", std::string(kFreshStore), true, true},
      {"key without values", std::string(kFreshStore) + kSection, true, true},
      {"trail 0, time missing", std::string(kFreshStore) + kSection + "\"ShowTrail\"=dword:00000000\n", true, true},
      {"time 0, trail missing", std::string(kFreshStore) + kSection + "\"ShowTime\"=dword:00000000\n", true, true},
      {"trail 5, time 0",
       std::string(kFreshStore) + kSection + "\"ShowTrail\"=dword:00000005\n\"ShowTime\"=dword:00000000\n", true,
       false},
      {"both 0", std::string(kFreshStore) + kSection + "\"ShowTrail\"=dword:00000000\n\"ShowTime\"=dword:00000000\n",
       false, false},
      {"trail as text",
       std::string(kFreshStore) + kSection + "\"ShowTrail\"=\"0\"\n\"ShowTime\"=dword:00000000\n", true, true},
      {"time malformed",
       std::string(kFreshStore) + kSection + "\"ShowTrail\"=dword:00000000\n\"ShowTime\"=dword:zz\n", true, true},
      {"other case and CR LF",
       "Windows Registry Editor Version 5.00\r\n\r\n[hkey_current_user\\SOFTWARE\\quillbrook\\RIMEFIELD]\r\n"
       "\"showtrail\"=dword:00000000\r\n\"SHOWTIME\"=dword:00000001\r\n",
       false, true},
      {"not a registry file",
       std::string("ShowTrail=0\n") + kSection + "\"ShowTrail\"=dword:00000000\n\"ShowTime\"=dword:00000000\n", true,
       true},
      {"binary garbage", std::string("\x01\x00\xff\x13", 4), true, true},
  };
  // Every case either removes or rewrites the store, so no case depends on the one before.
  for (const Case& c : cases) {
    if (std::string(c.Name) == "no store")
      unlink(StoreFile().c_str());
    else
      WriteStore(c.Content);
    TSettings s = Load();
    EXPECT_EQ(s.ShowTrail, c.Trail) << c.Name;
    EXPECT_EQ(s.ShowTime, c.Time) << c.Name;
  }
}

// A directory at the store path does not make loading fail: both settings come back true.
TEST_F(SettingsStoreTest, LoadFromAnUnreadableStoreGivesDefaults) {
  ASSERT_EQ(mkdir(StoreDir().c_str(), 0700), 0);
  ASSERT_EQ(mkdir(StoreFile().c_str(), 0700), 0);  // a directory where the file belongs
  TSettings s = Load();
  EXPECT_TRUE(s.ShowTrail);
  EXPECT_TRUE(s.ShowTime);
}

// Saving into an empty root makes the directory and the file with the desktop section. It then
// adds the key section with ShowTrail before ShowTime and a blank line ending it.
TEST_F(SettingsStoreTest, SaveCreatesDirectoriesFileAndKey) {
  SaveSettings(TSettings{true, false});
  EXPECT_EQ(ReadStore(), std::string(kFreshStore) + kSection +
                             "\"ShowTrail\"=dword:00000001\n"
                             "\"ShowTime\"=dword:00000000\n"
                             "\n");
  TSettings s = Load();
  EXPECT_TRUE(s.ShowTrail);
  EXPECT_FALSE(s.ShowTime);
}

// All four pairs are saved and read back. At the end, "Other" is untouched, ShowTrail's line was
// rewritten in place (7 became 1), and ShowTime was appended after it.
TEST_F(SettingsStoreTest, SaveRoundTripsEveryPairAndKeepsOtherValues) {
  WriteStore(std::string(kFreshStore) + kSection + "\"Other\"=\"keep me\"\n\"ShowTrail\"=dword:00000007\n");
  for (bool trail : {false, true})
    for (bool time : {false, true}) {
      SaveSettings(TSettings{trail, time});
      TSettings s = Load();
      EXPECT_EQ(s.ShowTrail, trail);
      EXPECT_EQ(s.ShowTime, time);
    }
  EXPECT_EQ(ReadStore(), std::string(kFreshStore) + kSection +
                             "\"Other\"=\"keep me\"\n"
                             "\"ShowTrail\"=dword:00000001\n"
                             "\"ShowTime\"=dword:00000001\n"
                             "\n");
}

// The pace's values are read each on its own; a bad one reads as missing.
TEST_F(SettingsStoreTest, LoadPaceTable) {
  // MaxFps 0 means no cap, and caps up to 1000 (0x3e8) are taken. 1001 (0x3e9), the largest DWORD,
  // text or malformed digits read as missing, which gives 0. BatteryFullSpeed is judged on its
  // own, so it is still read beside a rejected cap, and any nonzero value such as 2 is true.
  struct Case {
    const char* Name;
    std::string Values;  // lines of the key; "-" = no store file
    int MaxFps;
    bool FullSpeed;
  } cases[] = {
      {"no store", "-", 0, false},
      {"neither", "\"ShowTrail\"=dword:00000000\n", 0, false},
      {"cap alone", "\"MaxFps\"=dword:0000001e\n", 30, false},
      {"full speed alone", "\"BatteryFullSpeed\"=dword:00000001\n", 0, true},
      {"both", "\"maxfps\"=dword:00000005\n\"BATTERYFULLSPEED\"=dword:00000002\n", 5, true},
      {"no cap, not full speed", "\"MaxFps\"=dword:00000000\n\"BatteryFullSpeed\"=dword:00000000\n", 0, false},
      {"the highest cap", "\"MaxFps\"=dword:000003e8\n", 1000, false},
      {"a cap too high", "\"MaxFps\"=dword:000003e9\n\"BatteryFullSpeed\"=dword:00000001\n", 0, true},
      {"the largest DWORD", "\"MaxFps\"=dword:ffffffff\n", 0, false},
      {"a cap as text", "\"MaxFps\"=\"30\"\n", 0, false},
      {"malformed", "\"MaxFps\"=dword:zz\n\"BatteryFullSpeed\"=dword:\n", 0, false},
  };
  for (const Case& c : cases) {
    if (c.Values == "-")
      unlink(StoreFile().c_str());
    else
      WriteStore(std::string(kFreshStore) + kSection + c.Values);
    // Both outputs start opposite to the expected result, so LoadPace must set them even when a
    // value is missing.
    int fps = -1;
    bool full = !c.FullSpeed;
    LoadPace(fps, full);
    EXPECT_EQ(fps, c.MaxFps) << c.Name;
    EXPECT_EQ(full, c.FullSpeed) << c.Name;
  }
}

// The dialog writes its two values only: the pace stays as stored.
TEST_F(SettingsStoreTest, SavingTheSettingsKeepsThePace) {
  // 0x14 is 20; the pace values must survive a save of the two settings.
  WriteStore(std::string(kFreshStore) + kSection + "\"MaxFps\"=dword:00000014\n\"BatteryFullSpeed\"=dword:00000001\n");
  SaveSettings(TSettings{false, true});
  int fps = 0;
  bool full = false;
  LoadPace(fps, full);
  EXPECT_EQ(fps, 20);
  EXPECT_TRUE(full);
}

// The key can be neither opened nor created: that is a failed save.
TEST_F(SettingsStoreTest, SaveWithoutAStoreRaises) {
  std::string file = Root + "/plain-file";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // The configuration home is a regular file, so the directory beneath it cannot be made and the
  // message names the store file with "not a directory".
  setenv("XDG_CONFIG_HOME", file.c_str(), 1);
  try {
    SaveSettings(TSettings{true, true});
    FAIL() << "no error";
  } catch (const plat::RegistryError& e) {
    EXPECT_EQ(e.what(), file + "/snowmere/registry.reg: not a directory");
  }
}

TEST_F(SettingsStoreTest, SaveIntoACorruptStoreRaisesAndKeepsIt) {
  // The first line is not the header, so the store counts as corrupt: the save throws and the
  // bytes stay.
  const std::string garbage = "not a registry export\n\"ShowTrail\"=dword:00000000\n";
  WriteStore(garbage);
  EXPECT_THROW(SaveSettings(TSettings{false, false}), plat::RegistryError);
  EXPECT_EQ(ReadStore(), garbage);
}

// A write that fails half-way (here: the file size limit) raises the
// store's error naming the file and the cause, and leaves the old file intact.
TEST_F(SettingsStoreTest, FailedWriteRaisesWithTheValueName) {
  // A valid store to compare against after the failed save.
  SaveSettings(TSettings{true, true});
  const std::string before = ReadStore();
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Ignoring SIGXFSZ makes writing past the limit fail with an error instead of killing the
  // process.
  sighandler_t oldSig = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  // 16 bytes is less than the saved store, so writing the new file fails partway.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::string message;
  try {
    SaveSettings(TSettings{false, false});
  } catch (const plat::RegistryError& e) {
    message = e.what();
  }
  // The limit and the handler are restored before the checks, so later file reads and tests run
  // without them.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSig);
  // message stays empty if nothing was thrown, and then this check fails.
  EXPECT_EQ(message, StoreFile() + ": file too large");
  EXPECT_EQ(ReadStore(), before);
  // The partly written temporary file has been removed.
  EXPECT_EQ(ListStoreDir(), "registry.reg registry.reg.lock") << "no temporary file left behind";
}

}  // namespace
