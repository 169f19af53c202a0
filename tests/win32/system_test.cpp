/*
 * Checks the Win32 locale and clock helpers against the live system: the time of day in seconds
 * with millisecond precision, the long-time format and decimal separator as the user has set them,
 * and conversion from code page 1251 to UTF-8. LocaleOverride changes one user locale value for a
 * scope and puts back the old one afterwards, so the tests that change formats run under a known
 * setting.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "platform.h"

namespace {

// Sets a value of the user's locale for the duration of a test.
class LocaleOverride {
public:
  LocaleOverride(LCTYPE Type, const wchar_t* Value) : Type_(Type) {
    wchar_t buf[80] = {};
    // The current value is read before it is replaced, so the destructor can restore it.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, Type_, buf, 80);
    Old_ = buf;
    Ok_ = SetLocaleInfoW(LOCALE_USER_DEFAULT, Type_, Value) != FALSE;
  }
  // The old value is written back even when setting the new one failed.
  ~LocaleOverride() { SetLocaleInfoW(LOCALE_USER_DEFAULT, Type_, Old_.c_str()); }
  bool Ok() const { return Ok_; }

private:
  LCTYPE Type_;
  std::wstring Old_;
  bool Ok_ = false;
};

TEST(Win32System, LocalTimeOfDayIsTheLocalClockWithMilliseconds) {
  SYSTEMTIME a{};
  GetLocalTime(&a);
  double t = plat::LocalTimeOfDay();
  // The same moment as seconds since midnight, e.g. 01:02:03.500 gives 3600 + 120 + 3 + 0.5 =
  // 3723.5.
  double expected = a.wHour * 3600.0 + a.wMinute * 60.0 + a.wSecond + a.wMilliseconds / 1000.0;
  ASSERT_GE(t, 0.0);
  ASSERT_LT(t, 86400.0);
  double d = t - expected;
  // If midnight falls between the two readings, d is negative by almost a day; adding 86400 turns
  // it back into the small gap.
  if (d < 0) d += 86400;  // midnight between the readings
  EXPECT_LT(d, 1.0);
  // Millisecond resolution: whole milliseconds only.
  EXPECT_NEAR(t * 1000.0, std::round(t * 1000.0), 1e-3);
}

TEST(Win32System, LongTimeFollowsTheUsersFormat) {
  // Quoted letters are literal text in a Windows time format, so this gives strings such as
  // 14h05m09.
  LocaleOverride f(LOCALE_STIMEFORMAT, L"HH'h'mm'm'ss");
  ASSERT_TRUE(f.Ok());
  std::string s = plat::FormatLongTime();
  EXPECT_TRUE(std::regex_match(s, std::regex("[0-2][0-9]h[0-5][0-9]m[0-5][0-9]"))) << s;
}

TEST(Win32System, LongTimeHasNoTrailingZero) {
  std::string s = plat::FormatLongTime();
  ASSERT_FALSE(s.empty());
  // The string must not keep the zero that ends the buffer Windows filled.
  EXPECT_EQ(s.find('\0'), std::string::npos);
}

TEST(Win32System, DecimalSeparatorIsTheUsers) {
  {
    LocaleOverride f(LOCALE_SDECIMAL, L",");
    ASSERT_TRUE(f.Ok());
    EXPECT_EQ(plat::DecimalSeparator(), ",");
  }
  {
    LocaleOverride f(LOCALE_SDECIMAL, L"\u066B");  // Arabic decimal separator: not ASCII
    ASSERT_TRUE(f.Ok());
    // The separator must come back encoded as UTF-8, not in the user's code page.
    EXPECT_EQ(plat::DecimalSeparator(), "\xD9\xAB");
  }
}

TEST(Win32System, Cp1251ToUtf8) {
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {
      {"", ""},
      {"FPS: 62.02", "FPS: 62.02"},
      {"\xEC\xF1/\xFE\xED\xE8\xF2", "\xD0\xBC\xD1\x81/\xD1\x8E\xD0\xBD\xD0\xB8\xD1\x82"},  // мс/юнит
      {"\xC0\xFF", "\xD0\x90\xD1\x8F"},                                                // А я
      {"\xA8\xB8", "\xD0\x81\xD1\x91"},                                                // Ё ё
      {"\x88\xB9", "\xE2\x82\xAC\xE2\x84\x96"},                                        // € №
  };
  // The input text is printed when a case fails, to tell the cases apart.
  for (const Case& c : cases) EXPECT_EQ(plat::Cp1251ToUtf8(c.In), c.Out) << c.In;
}

}  // namespace
