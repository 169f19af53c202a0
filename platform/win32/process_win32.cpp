// Win32 back end of process.h: the Windows directory (where screen savers are
// installed), a file test and starting a program; switching the screen
// saver on (win32_extra.h).
// StartProgram quotes the path on the command line it builds: an unquoted
// path with a blank would let Windows run a different program (the text
// before the blank) and would hand the saver the rest as arguments.
// Lacks: nothing. Depends on: kernel32 (GetWindowsDirectoryW,
// GetFileAttributesW, CreateProcessW, GetModuleFileNameW), user32 (SystemParametersInfoW).
#include <windows.h>

#include <vector>

#include "process.h"
#include "text_win32.h"
#include "win32_extra.h"

namespace plat {

std::string SaverDirectory() {
  // Asked without a buffer, the length needed, terminating zero included.
  UINT n = GetWindowsDirectoryW(nullptr, 0);
  if (n == 0) return std::string();
  std::vector<wchar_t> buf(n + 1, L'\0');
  UINT got = GetWindowsDirectoryW(buf.data(), n + 1);
  if (got == 0 || got > n) return std::string();
  // Cut at the first zero.
  std::wstring dir(buf.data());
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return win32::Narrow(dir);
}

bool FileExists(const std::string& Path) {
  if (Path.empty()) return false;
  DWORD a = GetFileAttributesW(win32::Widen(Path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool StartProgram(const std::string& Path) {
  if (Path.empty()) return false;
  std::wstring app = win32::Widen(Path);
  // Windows paths hold no double quote, so quoting needs no escaping.
  std::wstring line = L"\"" + app + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

namespace win32 {

std::string ExecutableDirectory() {
  // The path may be longer than MAX_PATH: grow until it fits.
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) break;
    if (buf.size() >= 32768) return std::string();
    buf.resize(buf.size() * 2);
  }
  std::wstring path(buf.data());
  std::wstring::size_type slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::string();
  return Narrow(path.substr(0, slash));
}

bool SetScreenSaverActive() {
  // Stored in the user's profile and announced to every top-level window,
  // as the display settings do when a screen saver is chosen.
  return SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) !=
         FALSE;
}

}  // namespace win32

}  // namespace plat
