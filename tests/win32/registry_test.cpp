/*
 * Checks the current-user registry wrapper against real keys: opening with and without creating,
 * typed reads and writes of DWORDs and UTF-8 strings, strings stored without a terminator,
 * overwriting, and the error thrown by a failed write. Each test works under its own key below
 * HKCU\Software\SnowmereTest, named from the process id and test name, and TearDown deletes that
 * whole SnowmereTest tree.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "registry.h"

namespace {

// A scratch key under HKCU\Software, removed afterwards.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and the different tests apart.
    Path_ = "Software\\SnowmereTest\\" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\SnowmereTest"); }
  std::string Path_;
};

TEST_F(RegistryTest, OpeningWithoutCreatingAMissingKeyGivesNull) {
  // The second argument says whether to create a missing key; with false, a missing key gives
  // null.
  EXPECT_EQ(plat::OpenCurrentUserKey(Path_, false), nullptr);
  // ... and creates nothing.
  HKEY k;
  // Widening byte by byte is enough here because the path holds only ASCII.
  std::wstring w(Path_.begin(), Path_.end());
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, w.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CreatesNestedKeysAndReadsBackTypedValues) {
  {
    // Both levels of the path are created in one call.
    auto key = plat::OpenCurrentUserKey(Path_ + "\\Inner", true);
    ASSERT_NE(key, nullptr);
    key->WriteDword("ShowTrail", 1);
    key->WriteDword("Big", 0xFFFFFFFFu);
    key->WriteString("Path", "C:\\Windows\\Snowmere.scr");
    key->WriteString("Cyrillic", "\xD0\xBC\xD1\x81/\xD1\x8E\xD0\xBD\xD0\xB8\xD1\x82");
    // An empty value must still read back as present and empty.
    key->WriteString("Empty", "");
  }
  auto key = plat::OpenCurrentUserKey(Path_ + "\\Inner", false);
  ASSERT_NE(key, nullptr);
  // 7 is a sentinel, overwritten only by a successful read.
  std::uint32_t d = 7;
  EXPECT_TRUE(key->ReadDword("ShowTrail", d));
  EXPECT_EQ(d, 1u);
  EXPECT_TRUE(key->ReadDword("Big", d));
  EXPECT_EQ(d, 0xFFFFFFFFu);
  std::string s;
  EXPECT_TRUE(key->ReadString("Path", s));
  EXPECT_EQ(s, "C:\\Windows\\Snowmere.scr");
  EXPECT_TRUE(key->ReadString("Cyrillic", s));
  EXPECT_EQ(s, "\xD0\xBC\xD1\x81/\xD1\x8E\xD0\xBD\xD0\xB8\xD1\x82");
  EXPECT_TRUE(key->ReadString("Empty", s));
  EXPECT_EQ(s, "");
}

TEST_F(RegistryTest, ReadsAreTyped) {
  auto key = plat::OpenCurrentUserKey(Path_, true);
  ASSERT_NE(key, nullptr);
  key->WriteString("Text", "1");
  key->WriteDword("Number", 1);
  // A REG_BINARY of four bytes is no DWORD either.
  DWORD four = 1;
  std::wstring w(Path_.begin(), Path_.end());
  // RegSetKeyValueW stores a value of an explicit type, here four bytes of REG_BINARY, which the
  // wrapper cannot write itself.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, w.c_str(), L"Binary", REG_BINARY, &four, 4), ERROR_SUCCESS);
  std::uint32_t d = 42;
  std::string s = "unchanged";
  EXPECT_FALSE(key->ReadDword("Text", d));
  EXPECT_FALSE(key->ReadDword("Binary", d));
  EXPECT_FALSE(key->ReadDword("Missing", d));
  // Every failed read leaves its output as it was, which 42 and "unchanged" check.
  EXPECT_EQ(d, 42u);
  EXPECT_FALSE(key->ReadString("Number", s));
  EXPECT_FALSE(key->ReadString("Missing", s));
  EXPECT_EQ(s, "unchanged");
}

TEST_F(RegistryTest, StringWithoutTerminatingZeroReadsWhole) {
  std::wstring w(Path_.begin(), Path_.end());
  const wchar_t data[3] = {L'a', L'b', L'c'};
  // Six bytes of REG_SZ with no terminating zero; the read must go by the stored length and still
  // give all three characters.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, w.c_str(), L"Raw", REG_SZ, data, sizeof data), ERROR_SUCCESS);
  auto key = plat::OpenCurrentUserKey(Path_, false);
  ASSERT_NE(key, nullptr);
  std::string s;
  EXPECT_TRUE(key->ReadString("Raw", s));
  EXPECT_EQ(s, "abc");
}

TEST_F(RegistryTest, OverwritingKeepsOtherValues) {
  auto key = plat::OpenCurrentUserKey(Path_, true);
  ASSERT_NE(key, nullptr);
  key->WriteString("Keep", "me");
  key->WriteString("SCRNSAVE.EXE", "old");
  key->WriteString("SCRNSAVE.EXE", "new");
  std::string s;
  EXPECT_TRUE(key->ReadString("SCRNSAVE.EXE", s));
  EXPECT_EQ(s, "new");
  EXPECT_TRUE(key->ReadString("Keep", s));
  EXPECT_EQ(s, "me");
}

TEST_F(RegistryTest, FailedWriteThrowsWithTheValueName) {
  auto key = plat::OpenCurrentUserKey(Path_, true);
  ASSERT_NE(key, nullptr);
  // The key is deleted under the open handle: every write to it then fails.
  std::wstring w(Path_.begin(), Path_.end());
  // RegDeleteKeyW succeeds only on a key without subkeys, which this one is; the wrapper's handle
  // stays open on the deleted key.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, w.c_str()), ERROR_SUCCESS);
  try {
    key->WriteDword("ShowTime", 0);
    FAIL() << "no error";
  } catch (const plat::RegistryError& e) {
    // The message quotes the name of the value that failed.
    EXPECT_STREQ(e.what(), "Failed to set data for 'ShowTime'");
  }
  EXPECT_THROW(key->WriteString("SCRNSAVE.EXE", "x"), plat::RegistryError);
}

}  // namespace
