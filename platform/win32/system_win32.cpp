// Win32 back end of the platform's system services: the local clock, the
// steady clock, the user's long time format and decimal separator, code-page
// conversion and the UTF-8/UTF-16 helpers the rest of the back end uses.
// Lacks: nothing. Depends on: kernel32 (GetLocalTime, QueryPerformanceCounter,
// GetTimeFormatW, GetLocaleInfoW, MultiByteToWideChar, WideCharToMultiByte).
#include <windows.h>

#include <vector>

#include "platform.h"
#include "text_win32.h"

namespace plat {
namespace win32 {

std::wstring Widen(const std::string& Utf8) {
  if (Utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), &out[0], n);
  return out;
}

std::string Narrow(const wchar_t* Utf16, int Length) {
  if (!Utf16 || Length <= 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, Utf16, Length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Utf16, Length, &out[0], n, nullptr, nullptr);
  return out;
}

std::string Narrow(const std::wstring& Utf16) {
  return Narrow(Utf16.data(), static_cast<int>(Utf16.size()));
}

}  // namespace win32

double LocalTimeOfDay() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

double SteadySeconds() {
  // The counter's frequency is fixed at boot.
  static const double PerSecond = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / PerSecond;
}

std::string FormatLongTime() {
  // No format and no flags: the user's own long time format.
  int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, nullptr, 0);
  if (n <= 0) return std::string();
  std::vector<wchar_t> buf(static_cast<size_t>(n));
  n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf.data(), n);
  if (n <= 0) return std::string();
  return win32::Narrow(buf.data(), n - 1);  // without the terminating zero
}

std::string DecimalSeparator() {
  wchar_t buf[8] = {};
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8);
  if (n <= 1) return ".";
  return win32::Narrow(buf, n - 1);
}

std::string Cp1251ToUtf8(const std::string& Bytes) {
  if (Bytes.empty()) return std::string();
  int n = MultiByteToWideChar(1251, 0, Bytes.data(), static_cast<int>(Bytes.size()), nullptr, 0);
  if (n <= 0) return std::string();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(1251, 0, Bytes.data(), static_cast<int>(Bytes.size()), &w[0], n);
  return win32::Narrow(w);
}

}  // namespace plat
