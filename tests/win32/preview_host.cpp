// A stand-in for the display settings' preview: a visible window whose
// handle (decimal) goes to standard output; it destroys the window the given
// number of seconds after the saver's drawing window appeared in it (or after
// 60 s without one: a saver start can take seconds on a loaded machine) and
// ends, writing first how many drawing windows the saver put into it
// ("children=N").
//   preview_host SECONDS [hide|destroy STALL]: instead, hide or destroy the
//   window then, write "gone" and then stop pumping messages for
//   STALL seconds before ending, as a host that hangs would. With SNOWMERE_DUMP_CMDLINE=FILE in its
// environment it only writes its own command line (UTF-8) to FILE, for the
// process start tests (which start it without arguments).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (const wchar_t* dump = _wgetenv(L"SNOWMERE_DUMP_CMDLINE")) {
    FILE* f = _wfopen(dump, L"wb");
    if (!f) return 1;
    const wchar_t* line = GetCommandLineW();
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, &s[0], n, nullptr, nullptr);
    std::fwrite(s.c_str(), 1, s.size() - 1, f);
    std::fclose(f);
    return 0;
  }
  double seconds = argc > 1 ? _wtof(argv[1]) : 10.0;
  const std::wstring then = argc > 2 ? argv[2] : L"";
  double stall = argc > 3 ? _wtof(argv[3]) : 0.0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.lpszClassName = L"PreviewHost";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, L"PreviewHost", L"Preview host", WS_POPUP | WS_VISIBLE, 40, 40, 240, 180, nullptr,
                           nullptr, wc.hInstance, nullptr);
  if (!w) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w)));
  std::fflush(stdout);
  auto drawing_windows = [w] {
    int n = 0;
    EnumChildWindows(
        w,
        [](HWND c, LPARAM n) -> BOOL {
          wchar_t cls[64] = {};
          GetClassNameW(c, cls, 64);
          if (std::wstring(cls) == L"TSnowmereView") ++*reinterpret_cast<int*>(n);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&n));
    return n;
  };
  // Timer 1 looks for the drawing window; timer 2 ends the wait.
  const UINT_PTR kLook = 1, kEnd = 2;
  SetTimer(w, kLook, 50, nullptr);
  SetTimer(w, kEnd, 60000, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.hwnd == w) {
      if (m.wParam == kEnd) break;
      if (m.wParam == kLook && drawing_windows() > 0) {
        KillTimer(w, kLook);
        SetTimer(w, kEnd, static_cast<UINT>(seconds * 1000), nullptr);
      }
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  int children = drawing_windows();
  std::printf("children=%d\n", children);
  std::fflush(stdout);
  if (then == L"hide")
    ShowWindow(w, SW_HIDE);
  else
    DestroyWindow(w);
  if (!then.empty()) {
    std::printf("gone\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(stall * 1000));  // no message is handled meanwhile
  }
  return 0;
}
