// Shows the real settings dialog (the saver's resource, manifest and form)
// and checks, from a second thread once it is shown, what Windows made of
// it at the display's DPI: every control's text, measured with the
// control's own font, fits inside the control (a check box's text beside its
// box); no two controls overlap; none runs past the client area; the font
// has the size for that DPI (the template's 8 points). Writes one line per control, then
// "ready"; the dialog then waits to be closed (Esc) so that its picture can
// be taken. Exit status 0 when every check held, 1 otherwise.
//   dialog_dpi_check [DPI]
// With DPI: first sends the dialog WM_DPICHANGED for that DPI, as Windows
// does when the dialog moves to a monitor of another scale, and checks the
// layout that follows.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config_form.h"

namespace {

std::atomic<int> Failures{0};

void Fail(const std::string& What) {
  std::printf("FAIL: %s\n", What.c_str());
  ++Failures;
}

struct Item {
  HWND Wnd;
  std::string Text;
  RECT Box;  // client coordinates of the dialog
};

std::string Utf8(const std::wstring& W) {
  int n = WideCharToMultiByte(CP_UTF8, 0, W.c_str(), static_cast<int>(W.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, W.c_str(), static_cast<int>(W.size()), &s[0], n, nullptr, nullptr);
  return s;
}

void Check(HWND Dlg, UINT Dpi, long FontHeight) {
  auto px = [Dpi](int V) { return MulDiv(V, static_cast<int>(Dpi), 96); };
  RECT client{};
  GetClientRect(Dlg, &client);
  std::printf("dpi=%u client=%ldx%ld\n", Dpi, client.right, client.bottom);
  if (client.right < px(294) - 1 || client.bottom < px(151) - 1)
    Fail("client area smaller than the described one scaled");
  std::vector<Item> items;
  for (HWND h = GetWindow(Dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h)) continue;
    wchar_t cls[32] = {}, text[256] = {};
    GetClassNameW(h, cls, 32);
    int len = GetWindowTextW(h, text, 256);
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, Dlg, reinterpret_cast<POINT*>(&r), 2);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE ext{};
    GetTextExtentPoint32W(dc, text, len, &ext);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
    bool button = std::wstring(cls) == L"Button";
    bool check = button && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
    // A check box's text starts after its box (13 px at 96 dpi) and a gap.
    long need = ext.cx + (check ? px(17) : button ? px(4) : 0);
    std::string name = Utf8(text);
    std::printf("%s \"%s\" at %ld,%ld %ldx%ld text %ldx%ld font %ld\n", Utf8(cls).c_str(), name.c_str(), r.left,
                r.top, r.right - r.left, r.bottom - r.top, ext.cx, ext.cy, lf.lfHeight);
    if (need > r.right - r.left) Fail("\"" + name + "\" is cut: needs " + std::to_string(need) + " px");
    if (ext.cy > r.bottom - r.top) Fail("\"" + name + "\" is taller than its control");
    if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
      Fail("\"" + name + "\" runs past the client area");
    if (lf.lfHeight != FontHeight)
      Fail("\"" + name + "\" has a font of height " + std::to_string(lf.lfHeight));
    items.push_back(Item{h, name, r});
  }
  if (items.size() != 6) Fail("expected 6 controls, found " + std::to_string(items.size()));
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j) {
      RECT x{};
      if (IntersectRect(&x, &items[i].Box, &items[j].Box))
        Fail("\"" + items[i].Text + "\" and \"" + items[j].Text + "\" overlap");
    }
}

void Watch(UINT ChangeTo) {
  HWND dlg = nullptr;
  for (int i = 0; i < 600 && !(dlg && IsWindowVisible(dlg)); ++i) {
    Sleep(50);
    dlg = FindWindowW(L"#32770", L"Settings");
  }
  if (!dlg) {
    Fail("no dialog");
    std::exit(1);
  }
  HDC dc = GetDC(nullptr);
  UINT dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(nullptr, dc);
  // Windows makes the template's 8 points for the DPI the dialog starts at.
  long height = -MulDiv(8, static_cast<int>(dpi), 72);
  if (ChangeTo) {
    // Then the dialog's own font, scaled from that one.
    height = MulDiv(height, static_cast<int>(ChangeTo), static_cast<int>(dpi));
    dpi = ChangeTo;
    RECT r{};
    GetWindowRect(dlg, &r);
    SendMessageW(dlg, WM_DPICHANGED, MAKEWPARAM(ChangeTo, ChangeTo), reinterpret_cast<LPARAM>(&r));
  }
  Check(dlg, dpi, height);
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  UINT change = argc > 1 ? static_cast<UINT>(std::atoi(argv[1])) : 0;
  std::thread watcher(Watch, change);
  TfrmConfig form;
  bool shown = plat::RunDialog(TfrmConfig::Form(), form);
  watcher.join();
  if (!shown) Fail("the dialog could not be shown");
  return Failures == 0 ? 0 : 1;
}
