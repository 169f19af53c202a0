// Helper of the Windows end-to-end checks (wine_e2e.sh): plays another
// program on the desktop and reads back what only Windows calls can tell.
//   e2e_tool window CLASS TITLE SECONDS [foreground]
//       a visible top-level window of class CLASS titled TITLE for SECONDS
//       (taking the foreground if asked); writes "ready" once it is up
//   e2e_tool screensaver-active
//       writes SPI_GETSCREENSAVEACTIVE: 1 or 0
//   e2e_tool screensaver-active-set 0|1
//       sets it (as the display settings do)
//   e2e_tool resources FILE
//       writes FILE's version strings ("ProductName=..."), the sizes of its
//       MAINICON ("icon-sizes=16,32,...") and what ExtractIconEx gets from it
//       ("extracted=N large=WxH")
//   e2e_tool settings-host SAVER
//       plays the display settings: a window of its own starts SAVER with
//       "/c:HWND" and, while the dialog titled "Settings" is up, writes
//       whether the dialog is owned by it ("owned=1") and whether it is
//       itself disabled ("disabled-while-open=1"); it then cancels the
//       dialog and, once the saver has ended, writes "enabled-after=1" and
//       "active-after=1" when it is usable and active again. Status 0 when
//       all four hold.
//   e2e_tool texts TITLE
//       writes the texts of the visible top-level window titled TITLE and of
//       its controls, one a line (a message box's text, an installer page's)
//   e2e_tool frames SECONDS [HWND AT FOR]
//       follows the statistics line ("FPS: ...") of the saver's window, a
//       hidden one too (a preview's), for SECONDS from the first one (waited
//       for up to a minute): writes "T LINE" at each change, T in ms since
//       the start. With HWND it minimises that window AT seconds after the
//       first line and restores it FOR seconds later ("T minimised",
//       "T restored").
//   e2e_tool display
//       writes the primary display's refresh rate as Windows reports it
//       ("frequency=N", 0 or 1 for the hardware's default) and the power
//       status's AC line ("ac-line=N": 0 battery, 1 mains, 255 unknown)
//   e2e_tool run PROGRAM [ARGS...]
//       runs PROGRAM (a Unix path is read as Wine's drive Z:) with the same
//       standard streams and waits for it; writes "exit=N", its exit code as
//       Windows has it, and returns it. The program ends with this one, as
//       a member of a job that is closed then. (Wine ends a process whose
//       Unix side has not gone a second after it ended with SIGKILL, which
//       on a loaded machine turns a GL program's status into 137: the line
//       is what the program itself returned.)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& W) {
  int n = WideCharToMultiByte(CP_UTF8, 0, W.c_str(), static_cast<int>(W.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, W.c_str(), static_cast<int>(W.size()), &s[0], n, nullptr, nullptr);
  return s;
}

int Window(const wchar_t* Class, const wchar_t* Title, double Seconds, bool Foreground) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = Class;
  if (!RegisterClassW(&wc)) return 1;
  HWND w = CreateWindowExW(0, Class, Title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (!w) return 1;
  if (Foreground) {
    SetForegroundWindow(w);
    SetFocus(w);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  SetTimer(w, 1, static_cast<UINT>(Seconds * 1000), nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.hwnd == w) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  DestroyWindow(w);
  return 0;
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE Width, Height, Colors, Reserved;
  WORD Planes, BitCount;
  DWORD Bytes;
  WORD Id;
};
struct GroupIconDir {
  WORD Reserved, Type, Count;
  GroupIconEntry Entries[1];
};
#pragma pack(pop)

int Resources(const wchar_t* File) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(File, &ignored);
  if (size) {
    std::vector<BYTE> info(size);
    if (GetFileVersionInfoW(File, 0, size, info.data())) {
      struct {
        WORD Language, CodePage;
      }* tr = nullptr;
      UINT len = 0;
      if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) &&
          len >= sizeof *tr) {
        wchar_t block[64];
        for (const wchar_t* name : {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion", L"CompanyName",
                                  L"LegalCopyright"}) {
          std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\%ls", tr->Language, tr->CodePage, name);
          wchar_t* value = nullptr;
          if (VerQueryValueW(info.data(), block, reinterpret_cast<void**>(&value), &len) && value)
            std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
        }
      }
      VS_FIXEDFILEINFO* fixed = nullptr;
      if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed)
        std::printf("fixed=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    }
  }

  if (HMODULE mod = LoadLibraryExW(File, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    HRSRC res = FindResourceW(mod, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    if (res && SizeofResource(mod, res) >= 6) {
      const auto* dir = static_cast<const GroupIconDir*>(LockResource(LoadResource(mod, res)));
      std::string sizes;
      for (WORD i = 0; dir && i < dir->Count; ++i) {
        int w = dir->Entries[i].Width ? dir->Entries[i].Width : 256;
        sizes += (sizes.empty() ? "" : ",") + std::to_string(w);
      }
      std::printf("icon-sizes=%s\n", sizes.c_str());
    }
    FreeLibrary(mod);
  }

  HICON large = nullptr;
  UINT got = ExtractIconExW(File, 0, &large, nullptr, 1);
  int w = 0, h = 0;
  ICONINFO ii{};
  if (large && GetIconInfo(large, &ii)) {
    BITMAP bm{};
    if (GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm)) {
      w = bm.bmWidth;
      h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    }
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
  }
  if (large) DestroyIcon(large);
  std::printf("extracted=%u large=%dx%d\n", got, w, h);
  return 0;
}

void PrintText(HWND W) {
  wchar_t text[2048] = {};
  GetWindowTextW(W, text, 2048);
  if (!text[0]) return;
  char utf8[8192] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  for (char* c = utf8; *c; ++c)
    if (*c == '\r' || *c == '\n') *c = ' ';
  std::printf("%s\n", utf8);
}

int Texts(const wchar_t* Title) {
  struct Search {
    const wchar_t* Title;
    HWND Found;
  } s{Title, nullptr};
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        auto* s = reinterpret_cast<Search*>(P);
        wchar_t t[512] = {};
        GetWindowTextW(W, t, 512);
        if (!IsWindowVisible(W) || std::wstring(t) != s->Title) return TRUE;
        s->Found = W;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  if (!s.Found) return 1;
  PrintText(s.Found);
  EnumChildWindows(
      s.Found,
      [](HWND C, LPARAM) -> BOOL {
        if (IsWindowVisible(C)) PrintText(C);
        return TRUE;
      },
      0);
  return 0;
}

// Handles this thread's messages for a while: another program may be
// waiting on this window (enabling it, activating it).
void Pump(DWORD Ms) {
  DWORD end = GetTickCount() + Ms;
  do {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  } while (static_cast<LONG>(GetTickCount() - end) < 0);
}

int SettingsHost(const wchar_t* Saver) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.lpszClassName = L"SettingsHost";
  RegisterClassW(&wc);
  HWND host = CreateWindowExW(0, L"SettingsHost", L"Display settings host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20,
                              20, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
  if (!host) return 2;
  SetForegroundWindow(host);
  Pump(300);
  std::wstring line = L"\"" + std::wstring(Saver) + L"\" /c:" +
                      std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(host)));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(Saver, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 2;
  CloseHandle(pi.hThread);
  HWND dlg = nullptr;
  for (int i = 0; i < 300 && !dlg; ++i) {
    Pump(100);
    HWND w = FindWindowW(nullptr, L"Settings");
    if (w && IsWindowVisible(w)) dlg = w;
  }
  if (!dlg) {
    std::printf("no dialog\n");
    TerminateProcess(pi.hProcess, 1);
    return 1;
  }
  Pump(500);
  const bool owned = GetWindow(dlg, GW_OWNER) == host;
  const bool disabled = !IsWindowEnabled(host);
  std::printf("owned=%d\ndisabled-while-open=%d\n", owned, disabled);
  std::fflush(stdout);
  PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    Pump(100);
    ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
  }
  CloseHandle(pi.hProcess);
  if (!ended) {
    std::printf("the dialog did not close\n");
    return 1;
  }
  Pump(500);
  const bool enabled = IsWindowEnabled(host) != FALSE;
  const bool active = GetForegroundWindow() == host;
  std::printf("enabled-after=%d\nactive-after=%d\n", enabled, active);
  DestroyWindow(host);
  return owned && disabled && enabled && active ? 0 : 1;
}

// The saver's window showing the statistics line: a top-level window of its
// form class, shown or not.
HWND SaverForm() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND W, LPARAM Found) -> BOOL {
        wchar_t cls[64] = {}, text[8] = {};
        GetClassNameW(W, cls, 64);
        GetWindowTextW(W, text, 8);
        if (std::wstring(cls) != L"TSnowmereForm" || std::wstring(text).compare(0, 5, L"FPS: ") != 0) return TRUE;
        *reinterpret_cast<HWND*>(Found) = W;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

int Frames(double Seconds, HWND Host, double At, double For) {
  const DWORD start = GetTickCount();
  auto ms = [start] { return static_cast<unsigned long>(GetTickCount() - start); };
  // Seconds, and the minimising, count from the first statistics line: a
  // loaded machine can take seconds to show the saver's first frame.
  DWORD first = 0;
  bool seen = false;
  auto since_first = [&] { return seen ? static_cast<unsigned long>(GetTickCount() - first) : 0ul; };
  int stage = 0;  // 1: minimised, 2: restored
  HWND form = nullptr;
  std::wstring last;
  while (seen ? since_first() < Seconds * 1000 : ms() < (Seconds + 60) * 1000) {
    if (!form || !IsWindow(form)) form = SaverForm();
    if (form) {
      wchar_t text[256] = {};
      GetWindowTextW(form, text, 256);
      if (last != text) {
        last = text;
        std::printf("%lu %s\n", ms(), Utf8(last).c_str());
        if (!seen) {
          seen = true;
          first = GetTickCount();
        }
      }
    }
    if (Host && seen && stage == 0 && since_first() >= At * 1000) {
      ShowWindowAsync(Host, SW_MINIMIZE);
      std::printf("%lu minimised\n", ms());
      stage = 1;
    } else if (Host && stage == 1 && since_first() >= (At + For) * 1000) {
      ShowWindowAsync(Host, SW_RESTORE);
      std::printf("%lu restored\n", ms());
      stage = 2;
    }
    std::fflush(stdout);
    Sleep(20);
  }
  return form ? 0 : 1;
}

// A Unix path as Wine's drive Z: sees it.
std::wstring WindowsPath(std::wstring p) {
  if (p.empty() || p[0] != L'/') return p;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return L"Z:" + p;
}

int Run(int Argc, wchar_t** Argv) {
  std::wstring line;
  for (int i = 0; i < Argc; ++i) {
    std::wstring a = i == 0 ? WindowsPath(Argv[i]) : Argv[i];
    if (i > 0) line += L' ';
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) {
      line += a;
      continue;
    }
    line += L'"';
    for (wchar_t c : a) {
      if (c == L'"') line += L'\\';
      line += c;
    }
    line += L'"';
  }
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    std::fprintf(stderr, "e2e_tool run: no job object\n");
    return 125;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "e2e_tool run: cannot start %s (error %lu)\n", Utf8(line).c_str(), GetLastError());
    return 125;
  }
  if (!AssignProcessToJobObject(job, pi.hProcess)) {
    TerminateProcess(pi.hProcess, 125);
    std::fprintf(stderr, "e2e_tool run: cannot put the program in a job\n");
    return 125;
  }
  ResumeThread(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("exit=%lu\n", static_cast<unsigned long>(code));
  std::fflush(stdout);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring cmd = argc > 1 ? argv[1] : L"";
  if (cmd == L"window" && argc >= 5)
    return Window(argv[2], argv[3], _wtof(argv[4]), argc > 5 && std::wstring(argv[5]) == L"foreground");
  if (cmd == L"screensaver-active") {
    BOOL on = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &on, 0)) return 1;
    std::printf("%d\n", on ? 1 : 0);
    return 0;
  }
  if (cmd == L"screensaver-active-set" && argc >= 3)
    return SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, _wtoi(argv[2]), nullptr, SPIF_UPDATEINIFILE) ? 0 : 1;
  if (cmd == L"resources" && argc >= 3) return Resources(argv[2]);
  if (cmd == L"texts" && argc >= 3) return Texts(argv[2]);
  if (cmd == L"settings-host" && argc >= 3) return SettingsHost(argv[2]);
  if (cmd == L"frames" && argc >= 3) {
    HWND host = argc >= 6 ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(_wtoi64(argv[3]))) : nullptr;
    return Frames(_wtof(argv[2]), host, argc >= 6 ? _wtof(argv[4]) : 0, argc >= 6 ? _wtof(argv[5]) : 0);
  }
  if (cmd == L"run" && argc >= 3) return Run(argc - 2, argv + 2);
  if (cmd == L"display") {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    SYSTEM_POWER_STATUS st{};
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm) || !GetSystemPowerStatus(&st)) return 1;
    std::printf("frequency=%lu\nac-line=%u\n", static_cast<unsigned long>(dm.dmDisplayFrequency),
                static_cast<unsigned>(st.ACLineStatus));
    return 0;
  }
  std::fprintf(stderr,
               "usage: e2e_tool window|screensaver-active|screensaver-active-set|resources|texts|settings-host|"
               "frames|display|run ...\n");
  return 2;
}
