// UTF-8 <-> UTF-16 conversion for the Win32 back end. Every text crosses the
// platform boundary as UTF-8 and reaches the Windows API as UTF-16 ("W"
// functions), so that non-Latin text (the statistics line) reads right.
// Depends on: kernel32 (MultiByteToWideChar, WideCharToMultiByte).
#pragma once

#include <string>

namespace plat {
namespace win32 {

std::wstring Widen(const std::string& Utf8);
std::string Narrow(const std::wstring& Utf16);
std::string Narrow(const wchar_t* Utf16, int Length);

}  // namespace win32
}  // namespace plat
